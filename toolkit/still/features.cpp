/*
 * Fills the caller's WebPBitstreamFeatures through libwebp: one export uses the toolkit's own ABI
 * number and folds the status into 1 or 0, the other forwards the caller's ABI number and returns
 * the status untouched.
 */
#include <webp/decode.h>

#include "frame/result_code.h"
#include "kestrin_still.h"
#include "still/feature_query.h"

namespace {
enum class InfoResult : int32_t { Read = 1, NotRead = 0 };
}  // namespace

KESTRIN_API int32_t WebP_BitmapGetInfo(const uint8_t* data, uint32_t size, WebPBitstreamFeatures* features) {
  const bool read = kestrin::QueryWebPFeatures(data, size, features) == VP8_STATUS_OK;
  return kestrin::Code(read ? InfoResult::Read : InfoResult::NotRead);
}

// libwebp's own status code, as it gives it.
KESTRIN_API int32_t WebP_GetFeatures(const uint8_t* data, uint64_t size, WebPBitstreamFeatures* features,
                                     int32_t abiVersion) {
  return WebPGetFeaturesInternal(data, static_cast<size_t>(size), features, abiVersion);
}
