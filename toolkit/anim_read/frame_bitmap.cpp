#include "anim_read/frame_bitmap.h"

#include <climits>
#include <cstring>

#include "anim_read/frame_pixels.h"
#include "gdiplus/gdiplus_flat.h"

namespace {

// Locks the whole bitmap and hands its rows to `work`; false when the lock
// fails or its rows cannot hold a frame row.
template <class Work>
bool WithLockedRows(GpBitmap* bitmap, uint32_t width, uint32_t height, UINT mode, Work work) {
  const GpRect rect = {0, 0, static_cast<INT>(width), static_cast<INT>(height)};
  BitmapData data = {};
  if (GdipBitmapLockBits(bitmap, &rect, mode, PixelFormat32bppARGB, &data) != Ok) return false;
  const int64_t stride = data.Stride < 0 ? -static_cast<int64_t>(data.Stride) : data.Stride;
  const bool usable = data.Scan0 && stride >= static_cast<int64_t>(width) * 4;
  if (usable) work(static_cast<uint8_t*>(data.Scan0), data.Stride);
  return GdipBitmapUnlockBits(bitmap, &data) == Ok && usable;
}

}  // namespace

GpImage* CreateFrameBitmap(const uint8_t* rgba, uint32_t width, uint32_t height, int32_t addNoise,
                           uint8_t noiseAmount) {
  if (!rgba || width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX) return nullptr;
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0, PixelFormat32bppARGB,
                                nullptr, &bitmap) != Ok ||
      !bitmap)
    return nullptr;
  const size_t rowBytes = static_cast<size_t>(width) * 4;

  // The first pass copies the decoder's bytes in unchanged; the second rewrites
  // them in place into the bitmap's channel order.
  bool done = WithLockedRows(bitmap, width, height, ImageLockModeWrite, [&](uint8_t* rows, INT stride) {
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(rows + static_cast<ptrdiff_t>(y) * stride, rgba + y * rowBytes, rowBytes);
  });
  done = done && WithLockedRows(bitmap, width, height, ImageLockModeRead | ImageLockModeWrite,
                                [&](uint8_t* rows, INT stride) {
                                  RgbaRowsToBgra(rows, width, height, stride, addNoise != 0, noiseAmount);
                                });
  auto* image = reinterpret_cast<GpImage*>(bitmap);
  if (!done) {
    GdipDisposeImage(image);
    return nullptr;
  }
  return image;
}
