// A still WebP file as a libwebp picture.
#pragma once

#include <cstdint>

#include <webp/encode.h>

// 1: `picture` holds the image as ARGB. -1 no picture, -2 no such file, -3 the
// file could not be read, -4 not a still WebP, -5 init refused, -6 alloc failed,
// -7 import failed. The caller releases the picture with WebPPictureFree
// whatever the result.
int32_t LoadWebPIntoPicture(const char16_t* fileName, WebPPicture* picture);
