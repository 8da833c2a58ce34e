// Decoded frames as GDI+ bitmaps.
#pragma once

#include <cstdint>

struct GpImage;

namespace kestrin {

// A new 32bppARGB bitmap holding `rgba` (width x height, bytes R, G, B, A, no
// row padding), with optional colour noise; null when GDI+ cannot make or lock
// it. Needs a running GDI+ session; the caller disposes the bitmap.
GpImage* CreateFrameBitmap(const uint8_t* rgba, uint32_t width, uint32_t height, int32_t addNoise,
                           uint8_t noiseAmount);

}  // namespace kestrin
