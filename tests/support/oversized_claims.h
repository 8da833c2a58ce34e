// Hand-made files whose headers claim far more pixels and frames than their
// few bytes hold: one-pixel frames ("dots") over a huge canvas, run-length
// data that ends at once. The regression tables of the readers feed them in.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrin_test::oversized {

// An 8-bit RLE8 bitmap of width x height: a 256-colour palette, one run of
// pixels and the end-of-bitmap mark (about 1.1 KB).
std::vector<uint8_t> RleBmp(int32_t width, int32_t height);

// A looping GIF89a of `frames` frames of one pixel each (red and blue in
// turn, 100 ms, kept), 23 bytes a frame, over a width x height canvas.
std::vector<uint8_t> GifOfDots(uint16_t width, uint16_t height, uint32_t frames);

// An animated WebP (libwebp's mux) of `frames` lossless one-pixel frames over
// a width x height canvas.
std::vector<uint8_t> AnimatedWebPOfDots(uint32_t width, uint32_t height, uint32_t frames);

// An APNG whose default image is its first frame, side x side of palette
// index 0 at one bit a pixel (deflate keeps it small), followed by frames - 1
// one-pixel frames.
std::vector<uint8_t> ApngOfDots(uint32_t side, uint32_t frames);

}  // namespace kestrin_test::oversized
