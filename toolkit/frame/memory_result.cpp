#include <webp/types.h>

#include "frame/result_code.h"
#include "kestrin_frame.h"

namespace {
// WebP_FreeUp always succeeds.
enum class FreeUpResult : int32_t { Released = 1 };
}  // namespace

KESTRIN_API int32_t WebP_FreeUp(WebPMemoryResult* result) {
  if (result) {
    WebPFree(result->data);
    // Cleared so that a second call cannot release the bytes twice.
    result->data = nullptr;
    result->dataSize = 0;
    result->writer = nullptr;
    result->picture = nullptr;
  }
  return kestrin::Code(FreeUpResult::Released);
}
