// GDI+ objects for the still-image tests: a session of the test's own,
// bitmaps made from pixels, and pixels read back.
#pragma once

#include <cstdint>
#include <vector>

#include "gdiplus/gdiplus_flat.h"
#include "gdiplus_support.h"
#include "still_fixtures.h"

namespace still_test {

using TestGdiplusSession = kestrin_test::GdiplusSession;
using kestrin_test::GdiplusRunning;

// A 32-bit ARGB bitmap holding the image (null on failure); disposed by the owner.
GpBitmap* MakeBitmap(const Rgba& image);
// A bitmap of another format, filled through GDI+'s own conversion.
GpBitmap* MakeBitmap(const Rgba& image, PixelFormat format);
// A blank bitmap, as GDI+ makes it.
GpBitmap* MakeBlankBitmap(int width, int height, PixelFormat format = PixelFormat32bppARGB);

// The bitmap's pixels as B, G, R, A rows without padding (empty on failure).
std::vector<uint8_t> BitmapBgra(GpBitmap* bitmap, int* width = nullptr, int* height = nullptr);
// The pixels of a 32-bit DIB section as B, G, R, A rows (empty on failure).
std::vector<uint8_t> HbitmapBgra(HBITMAP bitmap, int* width = nullptr, int* height = nullptr);

class DisposeBitmap {
 public:
  explicit DisposeBitmap(GpBitmap* bitmap) : bitmap_(bitmap) {}
  ~DisposeBitmap() {
    if (bitmap_) GdipDisposeImage(bitmap_);
  }
  DisposeBitmap(const DisposeBitmap&) = delete;
  DisposeBitmap& operator=(const DisposeBitmap&) = delete;

 private:
  GpBitmap* bitmap_;
};

}  // namespace still_test
