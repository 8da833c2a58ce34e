// What a DC draws on, for the blits (private to platform_gdi): the bitmap
// selected into a memory DC, or a window of the display. Pixels move through
// the layouts of the X11 plumbing; 16-bit bitmaps are not drawn on.
#pragma once

#include <vector>

#include "gdi/gdi_objects.h"
#include "x11/x11_image_transfer.h"
#include "x11/x11_pixels.h"

namespace platform_gdi {

struct Box {
  int x0, y0, x1, y1;  // half-open, in the surface's coordinates
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};
// (x, y, width, height) as a box, computed in 64 bits and clamped.
Box MakeBox(long long x, long long y, long long width, long long height);
Box Intersect(const Box& a, const Box& b);

// The rows of a 24- or 32-bit DIB section, from its top row; false for other depths.
bool RowsOf(const DibSectionObject& dib, platform_x11::PixelRows& rows);

class Surface {
 public:
  // False when the DC is not live, or draws on nothing this layer can draw on.
  bool Open(HDC dc);
  bool isMemory() const { return dib_ != nullptr; }
  DibSectionObject* dib() const { return dib_; }
  // The surface's own extent.
  Box bounds() const { return bounds_; }

  // width x height pixels from (x, y) into `target`; what lies outside the
  // surface is black.
  bool Read(int x, int y, int width, int height, const platform_x11::PixelRows& target);
  // width x height pixels of `source` to (x, y), clipped to the surface.
  bool Write(int x, int y, int width, int height, const platform_x11::PixelRows& source);

 private:
  DeviceContextObject* dc_ = nullptr;
  DibSectionObject* dib_ = nullptr;
  platform_x11::DrawableArea area_;
  Box bounds_{0, 0, 0, 0};
};

// A block of 32-bit pixels (B, G, R, A) for pixels on their way between surfaces.
struct PixelBlock {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
  // False when the block would not fit in memory.
  bool Allocate(int w, int h);
  platform_x11::PixelRows rows(platform_x11::PixelLayout layout = platform_x11::PixelLayout::kBgra) {
    return {bytes.data(), static_cast<ptrdiff_t>(width) * 4, layout};
  }
};

}  // namespace platform_gdi
