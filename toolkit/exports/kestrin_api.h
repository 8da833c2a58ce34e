/* Linkage of the toolkit's exports: plain C names, default visibility. */
#ifndef KESTRIN_API_H
#define KESTRIN_API_H

#ifdef __cplusplus
#define KESTRIN_EXTERN_C extern "C"
#else
#define KESTRIN_EXTERN_C
#endif

/* File names are null-terminated UTF-16 text: wchar_t on Windows, char16_t
   elsewhere (both 16 bits), so callers pass L"..." or u"..." literals. */
#if defined(_WIN32)
#include <wchar.h>
typedef wchar_t KestrinWChar;
#else
#ifndef __cplusplus
#include <uchar.h>
#endif
typedef char16_t KestrinWChar;
#endif

#if defined(_WIN32)
/* The DLL's export table comes from its .def file. */
#define KESTRIN_API KESTRIN_EXTERN_C
#else
#define KESTRIN_API KESTRIN_EXTERN_C __attribute__((visibility("default")))
#endif

/* Layout checks: static_assert in C++ and C11; in C99 an array whose size is
   negative when the check fails (declared again by every check, harmlessly). */
#if defined(__cplusplus)
#define KESTRIN_STATIC_ASSERT(condition, message) static_assert(condition, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KESTRIN_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#else
#define KESTRIN_STATIC_ASSERT(condition, message) extern int kestrin_static_assert[(condition) ? 1 : -1]
#endif

#endif
