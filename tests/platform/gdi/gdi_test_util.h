// Bitmaps and DCs for the GDI suites.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/gdi.h"

namespace gdi_test {

// A DIB section selected into a memory DC of its own; both released with the object.
class MemoryBitmap {
 public:
  MemoryBitmap(int width, int height, int bitsPerPixel, bool topDown = true);
  ~MemoryBitmap();
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;

  bool ok() const { return dc_ && bitmap_ && bits_; }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int stride() const { return stride_; }
  // The bytes of pixel (x, y), y counted from the top whatever the row order.
  uint8_t* At(int x, int y);
  // 0xRRGGBB of pixel (x, y).
  uint32_t Rgb(int x, int y);
  void SetRgb(int x, int y, uint32_t rgb, uint8_t fourth = 0);

 private:
  int width_, height_, bytesPerPixel_, stride_;
  bool topDown_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint8_t* bits_ = nullptr;
};

inline HWND HandleOf(unsigned long window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }

}  // namespace gdi_test
