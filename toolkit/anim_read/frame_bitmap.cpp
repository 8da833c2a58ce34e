#include "anim_read/frame_bitmap.h"

#include <climits>
#include <cstring>

#include "anim_read/frame_pixels.h"
#include "frame/gdiplus_owners.h"
#include "gdiplus/gdiplus_flat.h"

namespace kestrin {
namespace {

// Locks the whole bitmap and hands its rows to `work`; false when the lock
// fails or its rows cannot hold a frame row.
template <class Work>
bool WithLockedRows(GpBitmap* bitmap, uint32_t width, uint32_t height, UINT mode, Work work) {
  WholeBitmapLock lock(bitmap, static_cast<INT>(width), static_cast<INT>(height), mode);
  if (!lock.locked()) return false;
  const int64_t stride = lock.stride() < 0 ? -static_cast<int64_t>(lock.stride()) : lock.stride();
  const bool usable = stride >= static_cast<int64_t>(width) * 4;
  if (usable) work(lock.rows(), lock.stride());
  return lock.Unlock() && usable;
}

}  // namespace

GpImage* CreateFrameBitmap(const uint8_t* rgba, uint32_t width, uint32_t height, int32_t addNoise,
                           uint8_t noiseAmount) {
  if (!rgba || width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX) return nullptr;
  GdiplusBitmap bitmap;
  if (!bitmap.Create(static_cast<INT>(width), static_cast<INT>(height))) return nullptr;
  const size_t rowBytes = static_cast<size_t>(width) * 4;

  // The first pass copies the decoder's bytes in unchanged; the second rewrites
  // them in place into the bitmap's channel order.
  const bool done =
      WithLockedRows(bitmap.get(), width, height, ImageLockModeWrite,
                     [&](uint8_t* rows, INT stride) {
                       for (uint32_t y = 0; y < height; ++y)
                         std::memcpy(rows + static_cast<ptrdiff_t>(y) * stride, rgba + y * rowBytes, rowBytes);
                     }) &&
      WithLockedRows(bitmap.get(), width, height, ImageLockModeRead | ImageLockModeWrite,
                     [&](uint8_t* rows, INT stride) {
                       RgbaRowsToBgra(rows, width, height, stride, addNoise != 0, noiseAmount);
                     });
  return done ? bitmap.Release() : nullptr;
}

}  // namespace kestrin
