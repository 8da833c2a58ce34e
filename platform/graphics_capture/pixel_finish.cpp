#include "graphics_capture/pixel_finish.h"

#include <algorithm>
#include <cstring>

namespace graphics_capture {

void ClearOutside(TextureMemory& memory, SizeInt32 size, TextureRect covered) {
  const size_t rowBytes = size_t{4} * static_cast<size_t>(size.Width);
  for (int y = 0; y < size.Height; ++y) {
    uint8_t* row = memory.bytes.data() + size_t{memory.rowPitch} * static_cast<size_t>(y);
    if (y < covered.y || y >= covered.y + covered.height || covered.width <= 0) {
      std::memset(row, 0, rowBytes);
      continue;
    }
    std::memset(row, 0, size_t{4} * static_cast<size_t>(covered.x));
    const size_t end = size_t{4} * static_cast<size_t>(covered.x + covered.width);
    std::memset(row + end, 0, rowBytes - end);
  }
}

void BlendCursor(TextureMemory& memory, SizeInt32 size, const CursorImage& cursor, bool redFirst) {
  const int left = std::max(cursor.x, 0), top = std::max(cursor.y, 0);
  const int right = std::min(cursor.x + cursor.width, size.Width);
  const int bottom = std::min(cursor.y + cursor.height, size.Height);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const uint32_t argb = static_cast<uint32_t>(
          cursor.pixels[static_cast<size_t>(y - cursor.y) * static_cast<size_t>(cursor.width) + (x - cursor.x)]);
      const uint32_t alpha = argb >> 24;
      if (alpha == 0) continue;
      uint8_t* pixel = memory.bytes.data() + size_t{memory.rowPitch} * static_cast<size_t>(y) + size_t{4} * x;
      const uint8_t red = static_cast<uint8_t>(argb >> 16), green = static_cast<uint8_t>(argb >> 8),
                    blue = static_cast<uint8_t>(argb);
      const uint8_t source[3] = {redFirst ? red : blue, green, redFirst ? blue : red};
      for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<uint8_t>(std::min<uint32_t>(255, source[c] + (pixel[c] * (255 - alpha) + 127) / 255));
    }
}

}  // namespace graphics_capture
