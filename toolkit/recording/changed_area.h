// Where a screen frame differs from the one before: the smallest rectangle
// that holds every changed pixel. Rows are compared a word at a time and
// each row stops as soon as it can tell nothing more (the rows between the
// first and the last changed one are looked at only outside the columns
// already known to change), so a still frame costs one pass over its bytes
// and a frame changed all over little more than a row.
#pragma once

#include <cstdint>

namespace kestrin {

struct PixelArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The changed rectangle of two frames of `width` x `rows` pixels of
// `bytesPerPixel` bytes each, rows `stride` bytes apart; empty when they
// are the same.
PixelArea ChangedArea(const uint8_t* before, const uint8_t* after, int width, int rows, int stride,
                      int bytesPerPixel);

// `area` grown to start on even coordinates (an animation frame's offsets
// are stored halved), within a canvas of width x height.
PixelArea EvenAligned(PixelArea area, int width, int height);

}  // namespace kestrin
