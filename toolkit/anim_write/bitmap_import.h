// GDI+ bitmap pixels into a libwebp picture.
#pragma once

#include <cstdint>

#include <webp/encode.h>

#include "gdiplus/gdiplus_flat.h"

namespace kestrin {

enum class ImportResult : int32_t { Ran = 1, NoPicture = 0, NoImage = -1 };

// Locks (0, 0, width, height) of `image` (its active frame) as 32bppARGB and
// imports the B, G, R, A rows into `picture` with use_argb 1. `picture` must
// hold no pixels; the caller releases it with WebPPictureFree.
// Result: an ImportResult, Ran also when init, allocation or import failed
// (each reported as a diagnostic line). `filled`, when given, tells whether the
// picture now holds the bitmap's pixels: an unfilled picture must not be
// handed to the encoder.
int32_t ImportBitmapIntoPicture(GpImage* image, uint16_t width, uint16_t height, WebPPicture* picture,
                                bool* filled = nullptr);

}  // namespace kestrin
