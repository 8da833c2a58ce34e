/*
 * Zeroes a frame's margins row by row in place, leaving the covered pixels and any pitch padding
 * untouched.
 */
#include "graphics_capture/pixel_finish.h"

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
    // The covered span must end within size.Width, or this unsigned length wraps; 10 pixels with 2
    // to 6 covered clears bytes 28 to 39.
    std::memset(row + end, 0, rowBytes - end);
  }
}

}  // namespace graphics_capture
