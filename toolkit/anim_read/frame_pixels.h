// Moving decoded RGBA frames into the B, G, R, A layout of 32bppARGB bitmaps,
// with optional colour noise.
#pragma once

#include <cstdint>

#include "frame/pixel_noise.h"

namespace kestrin {

// Rewrites `height` rows of `width` pixels in place, `stride` bytes apart: each
// pixel read as a little-endian R, G, B, A value becomes B, G, R, A. With
// addNoise, b, g and r (drawn in that order) get noise of noiseAmount from the
// process-wide generator, which is reseeded from the high-resolution clock on
// every call whether or not noise is on. Alpha never changes.
void RgbaRowsToBgra(uint8_t* rows, uint32_t width, uint32_t height, int32_t stride, bool addNoise,
                    uint8_t noiseAmount);

}  // namespace kestrin
