// The part of a frame texture that the content does not reach: 0.
#pragma once

#include "graphics_capture/graphics_capture.h"
#include "graphics_capture/texture.h"

namespace graphics_capture {

struct TextureRect {
  int x, y, width, height;
};

// Everything of the `size` texture outside `covered`: 0.
void ClearOutside(TextureMemory& memory, SizeInt32 size, TextureRect covered);

}  // namespace graphics_capture
