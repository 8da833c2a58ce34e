// The pointer's image (XFixes) and its composition into pixel rows.
#pragma once

#include <cstdint>
#include <vector>

#include "x11/x11_connection.h"
#include "x11/x11_pixels.h"

namespace platform_x11 {

struct CursorImage {
  int x = 0;  // the pointer's place on the screen
  int y = 0;
  int xHotspot = 0;
  int yHotspot = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // premultiplied 0xAARRGGBB, rows top to bottom
};

// The current cursor image and the pointer's place; false without XFixes.
bool ReadCursorImage(Request& request, CursorImage& image);

// Composites premultiplied 0xAARRGGBB pixels (source over) with their
// top-left corner at (left, top) of `target`, which is width x height pixels,
// clipped to it. A 4-byte target's fourth byte is kept as it is.
void CompositePremultiplied(const uint32_t* argb, int imageWidth, int imageHeight, int left, int top,
                            const PixelRows& target, int width, int height);

}  // namespace platform_x11
