// Pixels between X images (in the format of a visual) and memory rows in the
// few byte orders the platform layer hands out.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>

namespace platform_x11 {

enum class PixelLayout : uint8_t {
  kBgrx,  // B, G, R, 0: a 32-bit DIB section's screen copy
  kBgra,  // B, G, R, 255
  kRgba,  // R, G, B, 255
  kBgr,   // B, G, R: a 24-bit DIB section
};

inline int BytesPerPixel(PixelLayout layout) { return layout == PixelLayout::kBgr ? 3 : 4; }

// Rows of pixels in memory: `first` addresses pixel (0, 0); `stride` is the
// signed distance between rows (negative for bottom-up bitmaps).
struct PixelRows {
  uint8_t* first;
  ptrdiff_t stride;
  PixelLayout layout;

  uint8_t* At(int x, int y) const { return first + y * stride + x * BytesPerPixel(layout); }
  PixelRows Offset(int x, int y) const { return {At(x, y), stride, layout}; }
};

// width x height pixels of `image`, from its pixel (0, 0), into `target`.
void ImageToPixels(const XImage& image, int width, int height, const PixelRows& target);
// width x height pixels of `source` into `image` from its pixel (0, 0). The
// fourth byte of a 4-byte layout is ignored.
void PixelsToImage(const PixelRows& source, int width, int height, XImage& image);
// width x height pixels from one layout into another, in memory. The fourth
// byte becomes what the target layout says (0 for kBgrx, 255 with alpha).
void CopyPixels(const PixelRows& source, const PixelRows& target, int width, int height);
// Black (and, in the layouts with alpha, opaque) pixels.
void FillBlack(const PixelRows& target, int width, int height);

}  // namespace platform_x11
