/*
 * Gives tests a bitmap whose pixels they can reach directly while GDI draws on it through a DC.
 * The constructor makes the section and selects it into a memory DC; At finds a pixel for either
 * row order, and Rgb and SetRgb go through it. Check ok() before touching pixels, since a failed
 * creation leaves the pointer null.
 */
#include "gdi_test_util.h"

namespace gdi_test {

MemoryBitmap::MemoryBitmap(int width, int height, int bitsPerPixel, bool topDown)
    : width_(width), height_(height), bytesPerPixel_(bitsPerPixel / 8),
      stride_((width * bitsPerPixel / 8 + 3) / 4 * 4), topDown_(topDown) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = topDown ? -height : height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<uint8_t*>(bits);
  dc_ = CreateCompatibleDC(nullptr);
  if (dc_ && bitmap_) previous_ = SelectObject(dc_, bitmap_);
}

MemoryBitmap::~MemoryBitmap() {
  // DeleteObject refuses a bitmap that a DC still holds, so the previous one goes back first.
  if (dc_ && previous_) SelectObject(dc_, previous_);
  if (dc_) DeleteDC(dc_);
  if (bitmap_) DeleteObject(bitmap_);
}

uint8_t* MemoryBitmap::At(int x, int y) {
  // In a bottom-up section of height 4, y = 0 is stored as row 3.
  const int row = topDown_ ? y : height_ - 1 - y;
  return bits_ + static_cast<ptrdiff_t>(row) * stride_ + x * bytesPerPixel_;
}

uint32_t MemoryBitmap::Rgb(int x, int y) {
  const uint8_t* p = At(x, y);
  return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
}

void MemoryBitmap::SetRgb(int x, int y, uint32_t rgb, uint8_t fourth) {
  uint8_t* p = At(x, y);
  p[0] = static_cast<uint8_t>(rgb), p[1] = static_cast<uint8_t>(rgb >> 8), p[2] = static_cast<uint8_t>(rgb >> 16);
  if (bytesPerPixel_ == 4) p[3] = fourth;
}

}  // namespace gdi_test
