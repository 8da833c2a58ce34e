/*
 * Converts a stream frame to the texture's byte order row by row, then has ClearOutside zero
 * whatever the frame did not reach.
 */
#include "graphics_capture/stream_pixels.h"

#include <algorithm>

#include "graphics_capture/pixel_finish.h"

namespace graphics_capture {

using platform_screencast::VideoLayout;

void CopyStreamFrame(const platform_screencast::VideoFrame& frame, TextureMemory& memory, SizeInt32 size,
                     DirectXPixelFormat format) {
  // A frame 2000 wide fills only 1920 pixels a row of a 1920 texture; a negative width counts as
  // 0, so nothing is copied.
  const int width = std::clamp(frame.width, 0, size.Width);
  const int height = std::clamp(frame.height, 0, size.Height);
  const bool sourceRedFirst = frame.layout == VideoLayout::kRgbx || frame.layout == VideoLayout::kRgba;
  const bool targetRedFirst = format == DirectXPixelFormat::R8G8B8A8UIntNormalized;
  // Both layouts keep green at byte 1; red and blue trade places when they differ.
  const int red = sourceRedFirst == targetRedFirst ? 0 : 2;
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = frame.bytes.data() + static_cast<size_t>(frame.stride) * static_cast<size_t>(y);
    uint8_t* to = memory.bytes.data() + size_t{memory.rowPitch} * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x, from += 4, to += 4) {
      // When the orders differ, red is 2, so bytes 10, 20, 30 become 30, 20, 10.
      to[0] = from[red];
      to[1] = from[1];
      to[2] = from[2 - red];
      to[3] = 255;
    }
  }
  ClearOutside(memory, size, {0, 0, width, height});
}

}  // namespace graphics_capture
