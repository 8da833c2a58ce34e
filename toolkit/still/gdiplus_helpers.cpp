#include "still/gdiplus_helpers.h"

#include <cmath>

bool ReadBitmapSize(GpImage* image, INT* width, INT* height) {
  REAL w = 0, h = 0;
  if (!image || GdipGetImageDimension(image, &w, &h) != Ok) return false;
  // Written so that a NaN fails as well.
  if (!(w >= 1.0f && w <= 16383.0f && h >= 1.0f && h <= 16383.0f)) return false;
  *width = static_cast<INT>(std::lround(w));
  *height = static_cast<INT>(std::lround(h));
  return true;
}
