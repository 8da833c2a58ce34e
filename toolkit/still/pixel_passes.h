// Pixel passes over 32-bit B, G, R, A rows (GDI+ PixelFormat32bppARGB).
#pragma once

#include <cstdint>

namespace kestrin {

// 3x3 box filter on B, G and R of every interior pixel, read from a snapshot
// of the rows; alpha and the edge rows and columns keep their values. false
// (nothing changed) when the snapshot cannot be allocated.
bool SmoothPixels(uint8_t* rows, uint32_t width, uint32_t height, int32_t stride);

// Uniform noise: each of R, G, B (drawn in that order, pixel by pixel from the
// top left) becomes value + u*N - N/2 with a fresh u in [0, 1), clamped to
// 0 ... 255 and rounded to nearest, ties to even. N = amount, 0 taken as 1 and
// above 64 as 64. The generator is reseeded from the high-resolution clock on
// every call. Alpha is never changed.
void AddUniformNoise(uint8_t* rows, uint32_t width, uint32_t height, int32_t stride, uint8_t amount);

}  // namespace kestrin
