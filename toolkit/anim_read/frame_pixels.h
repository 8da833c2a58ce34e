// Moving decoded RGBA frames into the B, G, R, A layout of 32bppARGB bitmaps,
// with optional colour noise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/pixel_noise.h"

namespace kestrin {

// Writes `height` rows of `width` pixels from `src` (rows srcStride bytes
// apart) to `dst` (dstStride apart; may be `src` itself): each pixel read as a
// little-endian R, G, B, A value becomes B, G, R, A. With addNoise, b, g and r
// (drawn in that order) get noise of noiseAmount from the process-wide
// generator, reseeded from the high-resolution clock for the call. Alpha never
// changes.
void RgbaRowsToBgra(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, uint32_t width,
                    uint32_t height, bool addNoise, uint8_t noiseAmount);

}  // namespace kestrin
