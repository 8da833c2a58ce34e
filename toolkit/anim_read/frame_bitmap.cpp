#include "anim_read/frame_bitmap.h"

#include <climits>

#include "anim_read/frame_pixels.h"
#include "frame/gdiplus_owners.h"
#include "gdiplus/gdiplus_flat.h"

namespace kestrin {

GpImage* CreateFrameBitmap(const uint8_t* rgba, uint32_t width, uint32_t height, int32_t addNoise,
                           uint8_t noiseAmount) {
  if (!rgba || width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX) return nullptr;
  GdiplusBitmap bitmap;
  if (!bitmap.Create(static_cast<INT>(width), static_cast<INT>(height))) return nullptr;
  // The bitmap is 32bppARGB itself, so the lock hands out its own rows: the
  // frame is converted straight into them.
  WholeBitmapLock lock(bitmap.get(), static_cast<INT>(width), static_cast<INT>(height), ImageLockModeWrite);
  if (!lock.locked()) return nullptr;
  const int64_t stride = lock.stride() < 0 ? -static_cast<int64_t>(lock.stride()) : lock.stride();
  if (stride < static_cast<int64_t>(width) * 4) return nullptr;
  RgbaRowsToBgra(rgba, static_cast<ptrdiff_t>(width) * 4, lock.rows(), lock.stride(), width, height, addNoise != 0,
                 noiseAmount);
  return lock.Unlock() ? bitmap.Release() : nullptr;
}

}  // namespace kestrin
