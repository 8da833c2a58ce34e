#include <cstring>

#include <webp/encode.h>

#include "frame/webp_picture_loader.h"
#include "kestrin_still.h"

namespace {

// Releases a picture whatever it holds (a zeroed picture holds nothing).
struct OwnedPicture {
  WebPPicture picture{};
  ~OwnedPicture() { WebPPictureFree(&picture); }
};

}  // namespace

KESTRIN_API int32_t WebP_GetImagesDiffFromFile(const char16_t* firstFile, const char16_t* secondFile,
                                               int32_t metricType, float** result) {
  if (!result || !*result) return -1;
  OwnedPicture first, second;
  if (LoadWebPIntoPicture(firstFile, &first.picture) <= 0) return -2;
  if (LoadWebPIntoPicture(secondFile, &second.picture) <= 0) return -3;
  if (first.picture.width != second.picture.width) return -4;
  if (first.picture.height != second.picture.height) return -5;
  // libwebp takes some values outside 0 ... 2 for one of its metrics; only
  // the three named metric types are measured.
  if (metricType < 0 || metricType > 2) return -6;
  float values[5] = {0, 0, 0, 0, 0};
  if (!WebPPictureDistortion(&first.picture, &second.picture, metricType, values)) return -6;
  std::memcpy(*result, values, sizeof(values));
  return 1;
}
