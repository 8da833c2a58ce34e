// Every format the GDI+ stand-in opens (PNG, JPEG, GIF, TIFF, BMP), through
// the decoder its loads call: format sniffing, headers, every frame rendered
// as a frame selection would, and the property items.
#include <memory>
#include <vector>

#include "gdiplus/image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<gdiplus_codec::DecodedImage> image;
  if (gdiplus_codec::DecodeImage(data, size, image) != gdiplus_codec::DecodeStatus::Ok) return 0;
  std::vector<uint8_t> pixels;
  for (uint32_t frame = 0; frame < image->frameCount(); ++frame) {
    pixels.resize(size_t{image->width(frame)} * image->height(frame) * 4);
    image->pixelFormat(frame);
    if (image->RenderFrame(frame, pixels.data()) != gdiplus_codec::DecodeStatus::Ok) break;
  }
  for (const gdiplus_codec::PropertyValue& item : image->properties()) (void)item.value.size();
  return 0;
}
