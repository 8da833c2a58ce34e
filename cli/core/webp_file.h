// A WebP file read through the toolkit, with the features libwebp finds in it.
#pragma once

#include <webp/decode.h>

#include <cstdint>
#include <string>

#include "core/file_args.h"
#include "core/toolkit_owners.h"

namespace kcli {

struct WebPFile {
  LoadedBytes bytes;
  int64_t size = 0;
  WebPBitstreamFeatures features{};
};

// LoadWebPImageBin and WebP_GetFeatures; false after printing why (naming
// what the file is when it is another kind of image).
bool ReadWebPFile(const InputFile& input, WebPFile& file);

// The frame count of an animation (WebP_GetAmountOfAnimFrames); 0 after
// printing why it has none, in the animation reader's words.
int64_t CountAnimationFrames(const InputFile& input);

}  // namespace kcli
