#include "anim_write/bitmap_import.h"

#include <cstring>

#include "frame/diagnostics.h"

int32_t ImportBitmapIntoPicture(GpImage* image, uint16_t width, uint16_t height, WebPPicture* picture,
                                bool* filled) {
  if (filled) *filled = false;
  if (!picture) return 0;
  if (!image) return -1;

  GpBitmap* bitmap = reinterpret_cast<GpBitmap*>(image);
  const GpRect rect = {0, 0, width, height};
  BitmapData lock;
  std::memset(&lock, 0, sizeof(lock));
  const bool locked = GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &lock) == Ok;

  if (!WebPPictureInit(picture)) DIAGNOSTIC_LINE("WebPPictureInitInternal failed!");
  picture->width = width;
  picture->height = height;
  picture->use_argb = 1;
  if (!WebPPictureAlloc(picture)) DIAGNOSTIC_LINE("WebPPictureAlloc failed!");
  // Without a lock there are no rows to import: the import reports it.
  const uint8_t* rows = locked ? static_cast<const uint8_t*>(lock.Scan0) : nullptr;
  const bool imported = rows && WebPPictureImportBGRA(picture, rows, lock.Stride);
  if (!imported) DIAGNOSTIC_LINE("WebPPictureImportBGRA failed!");
  if (locked) GdipBitmapUnlockBits(bitmap, &lock);
  if (filled) *filled = imported;
  return 1;
}
