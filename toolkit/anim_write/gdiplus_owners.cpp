/*
 * Reads an image's size as checked whole pixels and copies paths at a bounded length; width and
 * height are written only on success, and a null path gives an empty string.
 */
#include "anim_write/gdiplus_owners.h"

#include <cmath>

bool ReadImageSize(GpImage* image, int& width, int& height) {
  REAL w = 0, h = 0;
  if (GdipGetImageDimension(image, &w, &h) != Ok) return false;
  if (!(w >= 1 && w <= 16383 && h >= 1 && h <= 16383)) return false;  // also refuses NaN
  width = static_cast<int>(std::lround(w));
  height = static_cast<int>(std::lround(h));
  return true;
}

std::u16string CopyPath(const char16_t* path) {
  std::u16string copy;
  if (!path) return copy;
  for (size_t i = 0; path[i] && i < 259; ++i) copy += path[i];
  return copy;
}
