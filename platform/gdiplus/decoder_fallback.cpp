// Stands in for the image decoders until they are linked into this library: a
// weak definition, so the real DecodeImage replaces it without further change.
#include "gdiplus/image_decoders.h"

namespace gdiplus_codec {

__attribute__((weak)) DecodeStatus DecodeImage(const uint8_t*, size_t, std::unique_ptr<DecodedImage>& out) {
  out.reset();
  return DecodeStatus::UnknownFormat;
}

}  // namespace gdiplus_codec
