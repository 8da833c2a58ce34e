// A still WebP file as a libwebp picture.
#pragma once

#include "kernel/wide_string.h"

#include <cstdint>

#include <webp/encode.h>

namespace kestrin {

enum class PictureLoadResult : int32_t {
  Loaded = 1, NoPicture = -1, NoSuchFile = -2, Unreadable = -3, NotStillWebP = -4, InitRefused = -5,
  AllocFailed = -6, ImportFailed = -7,
};

// A PictureLoadResult: Loaded when `picture` holds the image as ARGB. The
// caller releases the picture with WebPPictureFree whatever the result.
int32_t LoadWebPIntoPicture(const WCHAR* fileName, WebPPicture* picture);

}  // namespace kestrin
