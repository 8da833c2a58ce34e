// Local and global memory blocks, and pages of virtual memory.
#pragma once

#include "win_types.h"

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Local blocks are always fixed: the handle is the memory.
PLATFORM_API HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
PLATFORM_API HLOCAL WINAPI LocalFree(HLOCAL mem);  // null on success

// Global blocks are handles to a block that GlobalLock addresses; fixed and
// moveable blocks behave alike here (nothing ever moves).
PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL mem);
PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL mem);  // FALSE once the lock count reaches 0
PLATFORM_API SIZE_T WINAPI GlobalSize(HGLOBAL mem);
PLATFORM_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL mem);  // null on success

#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_RELEASE 0x00008000u
#define PAGE_READWRITE 0x04u

// Zero-filled pages that take physical memory only where they are touched.
// Offered: a new region (null address), MEM_RESERVE | MEM_COMMIT,
// PAGE_READWRITE; the system does not reserve its size up front. Large
// regions use huge pages where the system has them.
PLATFORM_API LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD allocationType, DWORD protect);
// MEM_RELEASE of a whole region VirtualAlloc gave, with bytes 0.
PLATFORM_API BOOL WINAPI VirtualFree(LPVOID address, SIZE_T bytes, DWORD freeType);

// What memory the machine has, and this process may still take.
typedef struct _MEMORYSTATUSEX {
  DWORD dwLength;  // sizeof(MEMORYSTATUSEX), set by the caller
  DWORD dwMemoryLoad;
  ULONGLONG ullTotalPhys;
  ULONGLONG ullAvailPhys;
  ULONGLONG ullTotalPageFile;
  ULONGLONG ullAvailPageFile;
  ULONGLONG ullTotalVirtual;
  ULONGLONG ullAvailVirtual;
  ULONGLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX;
PLATFORM_STATIC_ASSERT(sizeof(MEMORYSTATUSEX) == 64, "MEMORYSTATUSEX layout");

// Physical memory and swap from the system; the virtual totals from this
// process's address-space limit (RLIMIT_AS; the user address space without
// one) less what it has mapped.
PLATFORM_API BOOL WINAPI GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
