#include "frame/webp_picture_loader.h"

#include <webp/decode.h>

#include "frame/file_io.h"
#include "kernel/memory.h"

int32_t LoadWebPIntoPicture(const char16_t* fileName, WebPPicture* picture) {
  if (!picture) return -1;
  if (!FileExists(fileName)) return -2;
  uint8_t* bytes = nullptr;
  int64_t count = LoadWebPImageBin(fileName, &bytes);
  if (count <= 0) return -3;
  int width = 0, height = 0;
  uint8_t* pixels = WebPDecodeBGRA(bytes, static_cast<size_t>(count), &width, &height);
  LocalFree(bytes);
  if (!pixels) return -4;
  if (!WebPPictureInit(picture)) {
    WebPFree(pixels);
    return -5;
  }
  picture->width = width;
  picture->height = height;
  picture->use_argb = 1;
  if (!WebPPictureAlloc(picture)) {
    WebPFree(pixels);
    return -6;
  }
  if (!WebPPictureImportBGRA(picture, pixels, 4 * width)) {
    WebPFree(pixels);
    return -7;
  }
  WebPFree(pixels);
  return 1;
}
