// Stream frames into frame textures: each of PipeWire's four layouts into
// both pool formats, alpha 255 (the X layouts' fourth byte is padding, and
// a screen has no transparency), a frame larger than the texture cut and a
// smaller one leaving the rest 0.
#include <gtest/gtest.h>

#include <vector>

#include "graphics_capture/stream_pixels.h"

namespace graphics_capture {
namespace {

using platform_screencast::VideoFrame;
using platform_screencast::VideoLayout;

// A frame of one pixel colour red, green, blue, with `fourth` in the fourth byte.
VideoFrame FrameOf(VideoLayout layout, int width, int height, uint8_t red, uint8_t green, uint8_t blue,
                   uint8_t fourth) {
  VideoFrame frame;
  frame.layout = layout;
  frame.width = width;
  frame.height = height;
  frame.stride = width * 4;
  frame.sequence = 1;
  const bool redFirst = layout == VideoLayout::kRgbx || layout == VideoLayout::kRgba;
  for (int i = 0; i < width * height; ++i)
    frame.bytes.insert(frame.bytes.end(), {redFirst ? red : blue, green, redFirst ? blue : red, fourth});
  return frame;
}

TextureMemory TextureOf(SizeInt32 size) {
  TextureMemory memory;
  // Rows wider than the texture, as a pool's may be, filled with a mark.
  memory.rowPitch = static_cast<UINT>(size.Width * 4 + 8);
  memory.bytes.assign(size_t{memory.rowPitch} * static_cast<size_t>(size.Height), 0xAB);
  return memory;
}

TEST(StreamPixels, EveryLayoutIntoBothFormatsWithOpaqueAlpha) {
  struct Case {
    VideoLayout layout;
    DirectXPixelFormat format;
    uint8_t expected[4];
  };
  // Red 0x10, green 0x20, blue 0x30; the fourth byte 0x40 is never kept.
  const Case cases[] = {
      {VideoLayout::kBgrx, DirectXPixelFormat::B8G8R8A8UIntNormalized, {0x30, 0x20, 0x10, 255}},
      {VideoLayout::kBgra, DirectXPixelFormat::B8G8R8A8UIntNormalized, {0x30, 0x20, 0x10, 255}},
      {VideoLayout::kRgbx, DirectXPixelFormat::B8G8R8A8UIntNormalized, {0x30, 0x20, 0x10, 255}},
      {VideoLayout::kRgba, DirectXPixelFormat::B8G8R8A8UIntNormalized, {0x30, 0x20, 0x10, 255}},
      {VideoLayout::kBgrx, DirectXPixelFormat::R8G8B8A8UIntNormalized, {0x10, 0x20, 0x30, 255}},
      {VideoLayout::kBgra, DirectXPixelFormat::R8G8B8A8UIntNormalized, {0x10, 0x20, 0x30, 255}},
      {VideoLayout::kRgbx, DirectXPixelFormat::R8G8B8A8UIntNormalized, {0x10, 0x20, 0x30, 255}},
      {VideoLayout::kRgba, DirectXPixelFormat::R8G8B8A8UIntNormalized, {0x10, 0x20, 0x30, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout) * 10 + static_cast<int>(c.format));
    const SizeInt32 size = {3, 2};
    TextureMemory texture = TextureOf(size);
    CopyStreamFrame(FrameOf(c.layout, 3, 2, 0x10, 0x20, 0x30, 0x40), texture, size, c.format);
    for (int y = 0; y < size.Height; ++y) {
      const uint8_t* row = texture.bytes.data() + size_t{texture.rowPitch} * y;
      for (int x = 0; x < size.Width; ++x)
        ASSERT_EQ(std::vector<uint8_t>(row + x * 4, row + x * 4 + 4), std::vector<uint8_t>(c.expected, c.expected + 4))
            << x << "," << y;
    }
  }
}

TEST(StreamPixels, LargerFramesAreCutSmallerOnesLeaveTheRestZero) {
  const SizeInt32 size = {4, 3};
  TextureMemory texture = TextureOf(size);
  // Wider and shorter than the texture: columns past 4 cut, row 2 zero.
  CopyStreamFrame(FrameOf(VideoLayout::kBgrx, 6, 2, 1, 2, 3, 0), texture, size,
                  DirectXPixelFormat::B8G8R8A8UIntNormalized);
  for (int y = 0; y < size.Height; ++y) {
    const uint8_t* row = texture.bytes.data() + size_t{texture.rowPitch} * y;
    for (int x = 0; x < size.Width; ++x) {
      const std::vector<uint8_t> pixel(row + x * 4, row + x * 4 + 4);
      EXPECT_EQ(pixel, y < 2 ? std::vector<uint8_t>({3, 2, 1, 255}) : std::vector<uint8_t>({0, 0, 0, 0}))
          << x << "," << y;
    }
  }
  TextureMemory narrow = TextureOf(size);
  CopyStreamFrame(FrameOf(VideoLayout::kRgba, 1, 3, 9, 8, 7, 6), narrow, size,
                  DirectXPixelFormat::R8G8B8A8UIntNormalized);
  const uint8_t* row = narrow.bytes.data();
  EXPECT_EQ(std::vector<uint8_t>(row, row + 8), std::vector<uint8_t>({9, 8, 7, 255, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace graphics_capture
