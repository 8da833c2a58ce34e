/*
 * Moves pixels between plain byte vectors and GDI+ or GDI bitmaps for the tests. GDI+ bitmaps are
 * locked as 32-bit ARGB whatever their own format, copied row by row and unlocked, so GDI+ does
 * any conversion. DIB sections are read straight from their memory. Failure gives a null bitmap or
 * an empty vector.
 */
#include "gdiplus_fixtures.h"

#include <cstring>

namespace still_test {

// With no pixel memory and a stride of 0, GDI+ allocates and owns the buffer, so nothing else has
// to outlive the bitmap.
GpBitmap* MakeBlankBitmap(int width, int height, PixelFormat format) {
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &bitmap) != Ok) return nullptr;
  return bitmap;
}

GpBitmap* MakeBitmap(const Rgba& image, PixelFormat format) {
  GpBitmap* bitmap = MakeBlankBitmap(image.width, image.height, format);
  if (!bitmap) return nullptr;
  GpRect rect = {0, 0, image.width, image.height};
  BitmapData data{};
  if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeWrite, PixelFormat32bppARGB, &data) != Ok) {
    GdipDisposeImage(bitmap);
    return nullptr;
  }
  std::vector<uint8_t> bgra = ToBgra(image);
  // Rows are placed by the stride GDI+ reports, which need not equal width * 4. The offset is
  // signed because a stride can be negative for bottom-up rows.
  for (int y = 0; y < image.height; ++y)
    std::memcpy(static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(data.Stride) * y,
                &bgra[static_cast<size_t>(y) * image.width * 4], static_cast<size_t>(image.width) * 4);
  // The unlock is what stores the written pixels in the bitmap's own format, so it has to come
  // after the last row.
  GdipBitmapUnlockBits(bitmap, &data);
  return bitmap;
}

GpBitmap* MakeBitmap(const Rgba& image) { return MakeBitmap(image, PixelFormat32bppARGB); }

std::vector<uint8_t> BitmapBgra(GpBitmap* bitmap, int* width, int* height) {
  REAL w = 0, h = 0;
  // On failure the width and height outputs keep their old values.
  if (!bitmap || GdipGetImageDimension(bitmap, &w, &h) != Ok) return {};
  GpRect rect = {0, 0, static_cast<INT>(w), static_cast<INT>(h)};
  BitmapData data{};
  if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(rect.Width) * rect.Height * 4);
  for (int y = 0; y < rect.Height; ++y)
    std::memcpy(&bytes[static_cast<size_t>(y) * rect.Width * 4],
                static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(data.Stride) * y,
                static_cast<size_t>(rect.Width) * 4);
  GdipBitmapUnlockBits(bitmap, &data);
  if (width) *width = rect.Width;
  if (height) *height = rect.Height;
  return bytes;
}

std::vector<uint8_t> HbitmapBgra(HBITMAP bitmap, int* width, int* height) {
  DIBSECTION section{};
  // GetObjectW fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns a
  // smaller size, and their pixels cannot be read through a pointer.
  if (GetObjectW(bitmap, sizeof section, &section) != static_cast<int>(sizeof section) || !section.dsBm.bmBits ||
      section.dsBm.bmBitsPixel != 32)
    return {};
  int w = section.dsBm.bmWidth, h = section.dsBm.bmHeight;
  std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
  // Top-down rows, as GdipCreateHBITMAPFromBitmap makes them.
  for (int y = 0; y < h; ++y)
    std::memcpy(&bytes[static_cast<size_t>(y) * w * 4],
                static_cast<uint8_t*>(section.dsBm.bmBits) + static_cast<size_t>(section.dsBm.bmWidthBytes) * y,
                static_cast<size_t>(w) * 4);
  if (width) *width = w;
  if (height) *height = h;
  return bytes;
}

}  // namespace still_test
