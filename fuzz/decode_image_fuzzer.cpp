// Every format the GDI+ stand-in opens (PNG, JPEG, GIF, TIFF, BMP), through
// the decoder its loads call: format sniffing, headers, every frame rendered
// as a frame selection would, and the property items.
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "gdiplus/image_decoders.h"

namespace {

// TIFF pages are read when rendered, and pages may share one page's data.
bool PagesWithinHarnessLimit(const gdiplus_codec::DecodedImage& image) {
  if (image.format() != gdiplus_codec::ContainerFormat::Tiff) return true;
  uint64_t pixels = 0;
  for (uint32_t page = 0; page < image.frameCount(); ++page) pixels += uint64_t{image.width(page)} * image.height(page);
  return pixels <= kestrin_fuzz::kMaxClaimedPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<gdiplus_codec::DecodedImage> image;
  if (gdiplus_codec::DecodeImage(data, size, image) != gdiplus_codec::DecodeStatus::Ok) return 0;
  if (!PagesWithinHarnessLimit(*image)) return 0;
  std::vector<uint8_t> pixels;
  for (uint32_t frame = 0; frame < image->frameCount(); ++frame) {
    pixels.resize(size_t{image->width(frame)} * image->height(frame) * 4);
    image->pixelFormat(frame);
    if (image->RenderFrame(frame, pixels.data()) != gdiplus_codec::DecodeStatus::Ok) break;
  }
  for (const gdiplus_codec::PropertyValue& item : image->properties()) (void)item.value.size();
  return 0;
}
