#include <webp/decode.h>

#include "kestrin_still.h"
#include "still/feature_query.h"

KESTRIN_API int32_t WebP_BitmapGetInfo(const uint8_t* data, uint32_t size, WebPBitstreamFeatures* features) {
  return QueryWebPFeatures(data, size, features) == VP8_STATUS_OK ? 1 : 0;
}

KESTRIN_API int32_t WebP_GetFeatures(const uint8_t* data, uint64_t size, WebPBitstreamFeatures* features,
                                     int32_t abiVersion) {
  return WebPGetFeaturesInternal(data, static_cast<size_t>(size), features, abiVersion);
}
