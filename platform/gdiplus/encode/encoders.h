// The image encoders behind GdipSaveImageToFile (private to platform_gdiplus).
// Each writes a whole file into `out` from straight-alpha B, G, R, A rows.
#pragma once

#include <cstdint>
#include <vector>

namespace gdiplus_encode {

struct EncodeInput {
  int32_t width;
  int32_t height;
  const uint8_t* bgra;  // rows of width*4 bytes, top row first
  bool hasAlpha;        // some pixel is not opaque
};

bool EncodeBmp(const EncodeInput& in, std::vector<uint8_t>& out);
bool EncodePng(const EncodeInput& in, std::vector<uint8_t>& out);
bool EncodeJpeg(const EncodeInput& in, int quality, std::vector<uint8_t>& out);
bool EncodeGif(const EncodeInput& in, std::vector<uint8_t>& out);
bool EncodeTiff(const EncodeInput& in, std::vector<uint8_t>& out);

// An 8-bit palette for GIF: at most 256 entries including, when some pixel has
// alpha 0, a transparent entry that those pixels (and only they) use.
struct PalettedImage {
  std::vector<uint8_t> palette;  // R, G, B per entry
  int transparentIndex = -1;
  std::vector<uint8_t> indices;  // width*height
};
void QuantizeToPalette(const EncodeInput& in, PalettedImage& out);

}  // namespace gdiplus_encode
