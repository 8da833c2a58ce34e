// Helpers of the decoder tests: decoding files, rendering frames, asking
// ImageMagick (the independent reference) for its pixels, and comparing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdiplus/image_decoders.h"
#include "png_builder.h"

namespace decode_test {

using gdiplus_codec::DecodedImage;
using gdiplus_codec::DecodeStatus;

inline constexpr const char* kConvert = "/usr/bin/convert";

DecodeStatus Decode(const std::vector<uint8_t>& bytes, std::unique_ptr<DecodedImage>& out);
// Renders a frame; empty when it fails.
std::vector<uint8_t> Render(DecodedImage& image, uint32_t frame);

// Runs `convert <args>` and fails the test when it does not exit 0.
void Convert(const std::string& args);
// ImageMagick's pixels of `source` (with any extra convert options before the
// output), as R, G, B, A bytes; all frames one after the other.
std::vector<uint8_t> ReferenceRgba(const std::string& source, const std::string& options = "");

struct Mismatch {
  size_t count = 0;      // pixels outside the tolerance
  std::string first;     // where the first one is, and its values
  int worst = 0;         // largest channel difference seen where compared
};

// Compares our B, G, R, A pixels with reference R, G, B, A pixels. Alpha must
// be within `tolerance`; colour is compared only where both alphas are
// non-zero (a transparent pixel's colour is not part of the image), within
// `tolerance` plus, when `alphaScaled`, the rounding that premultiplied
// storage allows at that alpha.
Mismatch Compare(const uint8_t* ours, const uint8_t* reference, uint32_t width, uint32_t height, int tolerance,
                 bool alphaScaled = false);

// Hand-made and patched files: PNG chunks with their CRC, byte-order appends.
using kestrin_test::png::PngChunk;
using kestrin_test::png::PutBe32;
using kestrin_test::png::PutLe16;
using kestrin_test::png::PutLe32;

}  // namespace decode_test
