// A decoded canvas (bytes R, G, B, A) as the 32-bit pixels of the player's
// DIB section (values A << 24 | R << 16 | G << 8 | B).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrin {

// Converts `count` pixels from `rgba` into `dib`. Pixels are copied until the
// first one that is not fully opaque; from it on each is composited over
// white, so fully transparent pixels become white, opaque ones keep their
// colour and every result is opaque. True when the frame had such a pixel
// (it is then drawn with alpha blending).
bool ConvertCanvasToDib(const uint8_t* rgba, size_t count, uint32_t* dib);

}  // namespace kestrin
