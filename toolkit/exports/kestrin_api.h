/* Linkage of the toolkit's exports: plain C names, default visibility. */
#ifndef KESTRIN_API_H
#define KESTRIN_API_H

#ifdef __cplusplus
#define KESTRIN_EXTERN_C extern "C"
#else
#define KESTRIN_EXTERN_C
#include <uchar.h>
#endif

#define KESTRIN_API KESTRIN_EXTERN_C __attribute__((visibility("default")))

#ifdef __cplusplus
#define KESTRIN_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define KESTRIN_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#endif
