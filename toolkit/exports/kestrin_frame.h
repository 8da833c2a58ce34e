/* Files, buffers and version: the toolkit's library-frame exports. */
#ifndef KESTRIN_FRAME_H
#define KESTRIN_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "kestrin_api.h"

/* Filled by WebP_CreateWebPAdvancedFromBitmap in memory mode; the caller reads
   data/dataSize and then calls WebP_FreeUp once. picture and writer are only
   valid during the encoder call. */
typedef struct WebPMemoryResult {
  void* picture;
  void* writer;
  uint8_t* data;
  uint64_t dataSize;
} WebPMemoryResult;
KESTRIN_STATIC_ASSERT(sizeof(WebPMemoryResult) == 32, "WebPMemoryResult is 32 bytes");
KESTRIN_STATIC_ASSERT(offsetof(WebPMemoryResult, picture) == 0, "WebPMemoryResult.picture");
KESTRIN_STATIC_ASSERT(offsetof(WebPMemoryResult, writer) == 8, "WebPMemoryResult.writer");
KESTRIN_STATIC_ASSERT(offsetof(WebPMemoryResult, data) == 16, "WebPMemoryResult.data");
KESTRIN_STATIC_ASSERT(offsetof(WebPMemoryResult, dataSize) == 24, "WebPMemoryResult.dataSize");

/* Reads a whole file. > 0: byte count, *bytesOut released by the caller with
   LocalFree. -1 cannot open, -2 size unreadable (or 4 GiB and more), -3 empty,
   -4 no memory, -5 short or failed read. */
KESTRIN_API int64_t LoadWebPImageBin(const KestrinWChar* fileName, uint8_t** bytesOut);

/* Releases the bytes of a filled WebPMemoryResult; always 1. */
KESTRIN_API int32_t WebP_FreeUp(WebPMemoryResult* result);

/* Shows the library's file name, the toolkit's version and the libwebp
   version in a box captioned "DLL Information" and returns when it is closed.
   Without a display the text goes to standard error and the call returns at
   once. */
KESTRIN_API void WebP_DLL_Version(void);

/* The toolkit's version text, static: "0.5.1". */
KESTRIN_API const char* Web_DLL_Version2(void);

#endif
