/*
 * Writes BMP, GIF, animated WebP and APNG files byte by byte or through the chunk builders, with
 * the canvas size and frame count set by the caller. The pixel data stays tiny: the frames that
 * repeat are single pixels, placed at positions that wrap within the canvas.
 */
#include "oversized_claims.h"

#include "png_builder.h"
#include "webp_mux_builder.h"

namespace kestrin_test::oversized {

using png::PutLe16;
using png::PutLe32;

std::vector<uint8_t> RleBmp(int32_t width, int32_t height) {
  // File header, info header and 256 four-byte palette entries come to 1078 bytes, and the run
  // data starts right after them.
  constexpr uint32_t kPixelOffset = 14 + 40 + 256 * 4;
  const std::vector<uint8_t> data = {10, 1, 20, 2, 0, 0, 30, 3, 0, 1};  // runs, end of line, run, end of bitmap
  std::vector<uint8_t> bmp = {'B', 'M'};
  PutLe32(bmp, static_cast<uint32_t>(kPixelOffset + data.size()));
  PutLe32(bmp, 0);
  PutLe32(bmp, kPixelOffset);
  PutLe32(bmp, 40);
  PutLe32(bmp, static_cast<uint32_t>(width));
  PutLe32(bmp, static_cast<uint32_t>(height));
  PutLe16(bmp, 1);
  PutLe16(bmp, 8);
  PutLe32(bmp, 1);  // RLE8
  PutLe32(bmp, static_cast<uint32_t>(data.size()));
  PutLe32(bmp, 2835);
  PutLe32(bmp, 2835);
  PutLe32(bmp, 0);
  PutLe32(bmp, 0);
  for (uint32_t i = 0; i < 256; ++i) PutLe32(bmp, i * 0x010101u);
  bmp.insert(bmp.end(), data.begin(), data.end());
  return bmp;
}

std::vector<uint8_t> GifOfDots(uint16_t width, uint16_t height, uint32_t frames) {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  PutLe16(gif, width);
  PutLe16(gif, height);
  gif.insert(gif.end(), {0x80, 0, 0, 255, 0, 0, 0, 0, 255});  // two colours: red, blue
  gif.insert(gif.end(), {0x21, 0xFF, 11});
  gif.insert(gif.end(), {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
  for (uint32_t i = 0; i < frames; ++i) {
    gif.insert(gif.end(), {0x21, 0xF9, 4, 0x04, 10, 0, 0, 0});  // keep, 100 ms
    gif.push_back(0x2C);
    PutLe16(gif, static_cast<uint16_t>(i % width));
    // Dots advance along a row, then down, and start over at the end: on a canvas 100 wide, frame
    // 205 sits at (5, 2).
    PutLe16(gif, static_cast<uint16_t>(i / width % height));
    PutLe16(gif, 1);
    PutLe16(gif, 1);
    gif.push_back(0);
    // LZW, minimum code size 2: clear, index (i & 1), end; frames alternate colours.
    const int codes = 4 | static_cast<int>(i & 1) << 3 | 5 << 6;
    // The 3-bit codes fill the bytes from the lowest bit: for odd i, 4 + 8 + 320 = 332, stored as
    // 4C 01.
    gif.insert(gif.end(), {2, 2, static_cast<uint8_t>(codes & 0xFF), static_cast<uint8_t>(codes >> 8), 0});
  }
  gif.push_back(0x3B);
  return gif;
}

std::vector<uint8_t> AnimatedWebPOfDots(uint32_t width, uint32_t height, uint32_t frames) {
  std::vector<mux::Frame> dots;
  // Animated WebP stores frame offsets halved, so x must be even: with width 5 and i = 4, 8 % 5 =
  // 3 is rounded down to 2.
  for (uint32_t i = 0; i < frames; ++i)
    dots.push_back({1, 1, {200, 30, 60, 255}, static_cast<int>(2 * i % width) & ~1, 0, 20});
  return mux::Assemble(dots, width, height);
}

std::vector<uint8_t> ApngOfDots(uint32_t side, uint32_t frames) {
  // Rows of one-bit pixels round up to whole bytes: a side of 9 needs 2.
  const uint32_t rowBytes = (side + 7) / 8;
  std::vector<png::RawChunk> chunks = {png::Ihdr(side, side, 1, 3), png::RawChunk{"PLTE", {0, 0, 0, 255, 255, 255}},
                                       png::Actl(frames, 0), png::Fctl(0, side, side, 0, 0, 1, 50, 0, 0),
                                       png::Idat(png::ImageData(std::vector<uint8_t>(size_t{rowBytes} * side, 0),
                                                                rowBytes, side, 1))};
  // The top bit is the leftmost pixel, so this dot has palette index 1, white on the black first
  // frame.
  const std::vector<uint8_t> dot = png::ImageData({0x80}, 1, 1, 1);
  // The first frame's control chunk used number 0. Control and data chunks share one count, so
  // frame i takes 2i - 1 and 2i.
  uint32_t sequence = 1;
  for (uint32_t i = 1; i < frames; ++i) {
    chunks.push_back(png::Fctl(sequence++, 1, 1, i % side, i / side % side, 1, 50, 0, 0));
    chunks.push_back(png::Fdat(sequence++, dot));
  }
  chunks.push_back(png::Iend());
  return png::BuildPng(chunks);
}

}  // namespace kestrin_test::oversized
