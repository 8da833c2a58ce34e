#include "frame/webp_picture_loader.h"

#include <webp/decode.h>

#include "frame/file_io.h"
#include "frame/result_code.h"
#include "frame/webp_owners.h"
#include "kernel/pixel_limits.h"

namespace kestrin {
namespace {

PictureLoadResult LoadPicture(const WCHAR* fileName, WebPPicture* picture) {
  if (!picture) return PictureLoadResult::NoPicture;
  if (!FileExists(fileName)) return PictureLoadResult::NoSuchFile;
  FileBytes file;
  if (file.Load(fileName) <= 0) return PictureLoadResult::Unreadable;
  int width = 0, height = 0;
  // An image of more pixels than one may have is not decoded.
  if (!WebPGetInfo(file.bytes, static_cast<size_t>(file.size), &width, &height) ||
      !platform::ImageWithinLimits(width, height))
    return PictureLoadResult::NotStillWebP;
  WebPBytes pixels(WebPDecodeBGRA(file.bytes, static_cast<size_t>(file.size), &width, &height));
  file.Release();
  if (!pixels.bytes) return PictureLoadResult::NotStillWebP;
  if (!WebPPictureInit(picture)) return PictureLoadResult::InitRefused;
  picture->width = width;
  picture->height = height;
  picture->use_argb = 1;
  if (!WebPPictureAlloc(picture)) return PictureLoadResult::AllocFailed;
  if (!WebPPictureImportBGRA(picture, pixels.bytes, 4 * width)) return PictureLoadResult::ImportFailed;
  return PictureLoadResult::Loaded;
}

}  // namespace

int32_t LoadWebPIntoPicture(const WCHAR* fileName, WebPPicture* picture) {
  return Code(LoadPicture(fileName, picture));
}

}  // namespace kestrin
