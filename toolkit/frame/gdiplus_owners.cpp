#include "frame/gdiplus_owners.h"

#include <webp/encode.h>

#include <cmath>

namespace kestrin {

bool ReadImageSize(GpImage* image, int& width, int& height) {
  REAL w = 0, h = 0;
  if (!image || GdipGetImageDimension(image, &w, &h) != Ok) return false;
  // Written so that a NaN fails as well.
  constexpr REAL kMaxSide = WEBP_MAX_DIMENSION;
  if (!(w >= 1.0f && w <= kMaxSide && h >= 1.0f && h <= kMaxSide)) return false;
  width = static_cast<int>(std::lround(w));
  height = static_cast<int>(std::lround(h));
  return true;
}

}  // namespace kestrin
