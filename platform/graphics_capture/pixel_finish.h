// The parts of a frame texture that are not copied from the screen: 0 where
// the content does not reach, the cursor drawn over it.
#pragma once

#include "graphics_capture/graphics_capture.h"
#include "graphics_capture/texture.h"

namespace graphics_capture {

struct TextureRect {
  int x, y, width, height;
};

// Everything of the `size` texture outside `covered`: 0.
void ClearOutside(TextureMemory& memory, SizeInt32 size, TextureRect covered);

// A cursor image: premultiplied A, R, G, B in the low 32 bits of each value,
// placed with its top-left corner at (x, y) of the texture.
struct CursorImage {
  int x, y;
  int width, height;
  const unsigned long* pixels;
};
void BlendCursor(TextureMemory& memory, SizeInt32 size, const CursorImage& cursor, bool redFirst);

}  // namespace graphics_capture
