// The feature query the toolkit's own code makes.
#pragma once

#include <webp/decode.h>

#include <cstddef>
#include <cstdint>

namespace kestrin {

// The decoder ABI number the toolkit's own feature queries pass to libwebp.
constexpr int kFeatureAbiVersion = 0x0210;

inline VP8StatusCode QueryWebPFeatures(const uint8_t* data, size_t size, WebPBitstreamFeatures* features) {
  return WebPGetFeaturesInternal(data, size, features, kFeatureAbiVersion);
}

}  // namespace kestrin
