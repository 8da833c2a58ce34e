// A still WebP file loaded into a libwebp picture, as the re-encoders and
// the difference export take their inputs.
#include "fuzz_support.h"
#include "frame/webp_picture_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!kestrin_fuzz::WebPClaimWithinHarnessLimit(data, size)) return 0;
  WebPPicture picture;
  WebPPictureInit(&picture);
  kestrin::LoadWebPIntoPicture(kestrin_fuzz::WriteInput(data, size).c_str(), &picture);
  WebPPictureFree(&picture);
  return 0;
}
