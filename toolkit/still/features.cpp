#include <webp/decode.h>

#include "kestrin_still.h"

namespace {
// The decoder ABI number the library's own feature queries pass.
constexpr int kFeatureAbiVersion = 0x0210;
}  // namespace

KESTRIN_API int32_t WebP_BitmapGetInfo(const uint8_t* data, uint32_t size, WebPBitstreamFeatures* features) {
  return WebPGetFeaturesInternal(data, size, features, kFeatureAbiVersion) == VP8_STATUS_OK ? 1 : 0;
}

KESTRIN_API int32_t WebP_GetFeatures(const uint8_t* data, uint64_t size, WebPBitstreamFeatures* features,
                                     int32_t abiVersion) {
  return WebPGetFeaturesInternal(data, static_cast<size_t>(size), features, abiVersion);
}
