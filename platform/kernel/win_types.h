// Base types of the platform interfaces, with the widths the platform gives them
// on x86-64 (LLP64 meanings: LONG and DWORD are 32 bits, WCHAR is 16 bits).
// The headers callers include compile as C99 and C11 too; C sees the same
// records and functions, with COM interfaces and C++ helpers left out. The
// headers callers include name one another by relative paths, so that they
// work where they are installed (<kestrin/kernel/...>) as in the tree.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#define PLATFORM_EXTERN_C extern "C"
#else
#include <assert.h> /* static_assert, in C11 */
#include <stddef.h>
#include <stdint.h>
#include <uchar.h>
#define PLATFORM_EXTERN_C extern
#endif

#include "kernel_names.h"

// Layout checks: static_assert in C++ and C11; in C99 an array whose size is
// negative when the check fails (declared again by every check, harmlessly).
#if defined(__cplusplus)
#define PLATFORM_STATIC_ASSERT(condition, message) static_assert(condition, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define PLATFORM_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#else
#define PLATFORM_STATIC_ASSERT(condition, message) extern int platform_static_assert[(condition) ? 1 : -1]
#endif

#if defined(__GNUC__)
#define PLATFORM_API PLATFORM_EXTERN_C __attribute__((visibility("default")))
#else
#define PLATFORM_API PLATFORM_EXTERN_C
#endif

// C++ helpers of the platform layer that other modules share. On Linux their
// names carry a tag of ours, so that they cannot meet another library's
// functions of the same namespace and signature.
#if defined(__GNUC__) && !defined(_WIN32)
#define PLATFORM_CXX_API __attribute__((visibility("default"), abi_tag("kestrin")))
#elif defined(__GNUC__)
#define PLATFORM_CXX_API __attribute__((visibility("default")))
#else
#define PLATFORM_CXX_API
#endif

#define WINAPI
#define CALLBACK
#define STDMETHODCALLTYPE

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint32_t UINT32;
typedef int32_t INT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef ULONG PROPID;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t INT_PTR;
typedef uint64_t UINT_PTR;
typedef int64_t LONG_PTR;
typedef uint64_t ULONG_PTR;
typedef uint64_t SIZE_T;
typedef uint64_t DWORD_PTR;
typedef uint64_t DWORD64;
typedef int32_t HRESULT;
typedef int32_t NTSTATUS;
// A UTF-16 code unit: wchar_t where the platform's own headers say so
// (Windows), char16_t elsewhere. WIDE_TEXT("...") is a literal of it.
#if defined(_WIN32)
typedef wchar_t WCHAR;
#define WIDE_TEXT(text) L##text
#else
typedef char16_t WCHAR;
#define WIDE_TEXT(text) u##text
#endif
typedef char CHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef void* HANDLE;
typedef void* HMODULE;
typedef void* HINSTANCE;
typedef void* HLOCAL;
typedef void* HGLOBAL;
typedef int64_t (*FARPROC)(void);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define MAX_PATH 260

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_ACCESSDENIED ((HRESULT)0x80070005u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)

// Both views share the same 8 bytes, low half first as on little-endian x86-64: a QuadPart of
// 0x100000002 reads as LowPart 2, HighPart 1. HighPart is signed because it carries the sign of
// the whole.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// Two 32-bit halves need only 4-byte alignment, so combine them by shifting rather than through a
// 64-bit pointer.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID, CLSID, IID;

#ifdef __cplusplus
typedef const GUID& REFGUID;
typedef const CLSID& REFCLSID;
typedef const IID& REFIID;

// CLSID and IID name the same type as GUID, so this compares those as well.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#endif

PLATFORM_STATIC_ASSERT(sizeof(GUID) == 16, "GUID layout");
PLATFORM_STATIC_ASSERT(sizeof(LARGE_INTEGER) == 8, "LARGE_INTEGER layout");
PLATFORM_STATIC_ASSERT(sizeof(WCHAR) == 2, "WCHAR is a UTF-16 code unit");
