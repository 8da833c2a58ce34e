#include <webp/types.h>

#include "kestrin_frame.h"

KESTRIN_API int32_t WebP_FreeUp(WebPMemoryResult* result) {
  if (!result) return 1;
  if (result->data) {
    WebPFree(result->data);
    // Cleared so that a second call cannot release the bytes twice.
    result->data = nullptr;
    result->dataSize = 0;
  }
  result->writer = nullptr;
  result->picture = nullptr;
  return 1;
}
