// Threads, and the interlocked compare-exchange that threads share flags by.
#pragma once

#include "files.h"
#include "win_types.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// Runs start(parameter) on a new thread and returns its handle, or null
// (GetLastError) when no thread can be started. stackSize 0 gives the default
// stack, any other value a stack of at least that many bytes. Only flags 0
// is offered (no suspended start): others fail with ERROR_INVALID_PARAMETER.
// `security` is ignored; *threadId, when asked for, is a number unique in the
// process. Closing the handle does not end the thread: it runs on to its end.
PLATFORM_API HANDLE WINAPI CreateThread(SECURITY_ATTRIBUTES* security, SIZE_T stackSize,
                                        LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                                        LPDWORD threadId);

// Waits for a thread to end: WAIT_OBJECT_0 once it has (at once when it
// already had), WAIT_TIMEOUT when `milliseconds` passed first (INFINITE:
// no limit), WAIT_FAILED (ERROR_INVALID_HANDLE) for a handle that is no
// thread. Everything the thread did happens before a WAIT_OBJECT_0 returns.
PLATFORM_API DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);

// The pseudo handle of the calling process.
PLATFORM_API HANDLE WINAPI GetCurrentProcess(void);
// The processors the process may run on (its affinity mask, the first 64
// processors) and those the system has. FALSE for any handle but
// GetCurrentProcess's.
PLATFORM_API BOOL WINAPI GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);

// Atomically: if *destination equals comparand, stores exchange there.
// Returns the value found, either way. A full barrier.
#if defined(_WIN32)
// On x64 Windows it is the compiler's intrinsic, no kernel32 export.
static inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(destination, &comparand, exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
#else
PLATFORM_API LONG WINAPI InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand);
#endif
