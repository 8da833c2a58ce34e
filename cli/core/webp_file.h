// A WebP file read through the toolkit, with the features libwebp finds in it.
#pragma once

#include <webp/decode.h>

#include <cstdint>
#include <string>

#include "core/toolkit_owners.h"

namespace kcli {

struct WebPFile {
  LoadedBytes bytes;
  int64_t size = 0;
  WebPBitstreamFeatures features{};
};

// LoadWebPImageBin and WebP_GetFeatures; false after printing why.
bool ReadWebPFile(const std::string& path, const std::u16string& wide, WebPFile& file);

// The frame count of an animation (WebP_GetAmountOfAnimFrames); 0 after
// printing why it has none, in the animation reader's words.
int64_t CountAnimationFrames(const std::string& path, const std::u16string& wide);

}  // namespace kcli
