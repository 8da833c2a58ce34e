/*
 * Copies a GDI+ image's pixels into a libwebp picture, going on after a failed step so that each
 * failure is reported and filled alone tells whether the pixels arrived.
 */
#include "anim_write/bitmap_import.h"

#include "frame/diagnostics.h"
#include "frame/gdiplus_owners.h"
#include "frame/result_code.h"

namespace kestrin {

int32_t ImportBitmapIntoPicture(GpImage* image, uint16_t width, uint16_t height, WebPPicture* picture,
                                bool* filled) {
  // Cleared first, so the early returns also leave it false.
  if (filled) *filled = false;
  if (!picture) return Code(ImportResult::NoPicture);
  if (!image) return Code(ImportResult::NoImage);

  WholeBitmapLock lock(image, width, height, ImageLockModeRead);
  if (!WebPPictureInit(picture)) DIAGNOSTIC_LINE("WebPPictureInitInternal failed!");
  // Size and use_argb have to be set before WebPPictureAlloc, which picks the buffer layout from
  // them.
  picture->width = width;
  picture->height = height;
  picture->use_argb = 1;
  if (!WebPPictureAlloc(picture)) DIAGNOSTIC_LINE("WebPPictureAlloc failed!");
  // Without a lock there are no rows to import: the import reports it.
  const bool imported = lock.locked() && WebPPictureImportBGRA(picture, lock.rows(), lock.stride());
  if (!imported) DIAGNOSTIC_LINE("WebPPictureImportBGRA failed!");
  lock.Unlock();
  if (filled) *filled = imported;
  return Code(ImportResult::Ran);
}

}  // namespace kestrin
