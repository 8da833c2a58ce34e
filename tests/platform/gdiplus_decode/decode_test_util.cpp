/*
 * Runs the decoders under test and ImageMagick on the same input and compares their pixels. Decode
 * and Render produce BGRA from our side, ReferenceRgba produces RGBA from the other, and Compare
 * takes one of each and reorders the channels itself.
 */
#include "decode_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "test_support.h"

namespace decode_test {

DecodeStatus Decode(const std::vector<uint8_t>& bytes, std::unique_ptr<DecodedImage>& out) {
  return gdiplus_codec::DecodeImage(bytes.data(), bytes.size(), out);
}

std::vector<uint8_t> Render(DecodedImage& image, uint32_t frame) {
  // The 0xCD fill makes bytes that RenderFrame leaves unwritten differ from transparent black, so
  // a comparison can notice them.
  std::vector<uint8_t> pixels(size_t{image.width(frame)} * image.height(frame) * 4, 0xCD);
  if (image.RenderFrame(frame, pixels.data()) != DecodeStatus::Ok) pixels.clear();
  return pixels;
}

void Convert(const std::string& args) {
  std::string command = std::string(kConvert) + " " + args + " 2>/dev/null";
  // ASSERT_TRUE returns from this helper only; the calling test records the failure but runs on.
  ASSERT_TRUE(kestrin_test::Run(command)) << command;
}

std::vector<uint8_t> ReferenceRgba(const std::string& source, const std::string& options) {
  kestrin_test::TempDir dir;
  std::string out = dir.File("reference.rgba");
  std::string command =
      std::string(kConvert) + " '" + source + "' " + options + " -depth 8 rgba:'" + out + "' 2>/dev/null";
  // ImageMagick may warn and still exit non-zero over a frame it clipped; the
  // pixels it wrote are what is compared, and an empty result fails the caller.
  kestrin_test::Run(command);
  if (!kestrin_test::PathExists(out)) return {};
  return kestrin_test::ReadBytes(out);
}

Mismatch Compare(const uint8_t* ours, const uint8_t* reference, uint32_t width, uint32_t height, int tolerance,
                 bool alphaScaled) {
  Mismatch result;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* o = ours + (size_t{y} * width + x) * 4;
      const uint8_t* r = reference + (size_t{y} * width + x) * 4;
      const int ourRgba[4] = {o[2], o[1], o[0], o[3]};
      int alphaDiff = std::abs(ourRgba[3] - r[3]);
      int colourTolerance = tolerance;
      // Adds 255 / alpha rounded up, the colour step that one unit of premultiplied storage stands
      // for: alpha 64 adds 4, alpha 1 adds 255. Opaque pixels get no extra.
      if (alphaScaled && r[3] > 0 && r[3] < 255) colourTolerance += (255 + r[3] - 1) / r[3];
      bool bad = alphaDiff > tolerance;
      int worst = alphaDiff;
      if (ourRgba[3] > 0 && r[3] > 0) {
        for (int c = 0; c < 3; ++c) {
          int d = std::abs(ourRgba[c] - r[c]);
          worst = std::max(worst, d);
          if (d > colourTolerance) bad = true;
        }
      }
      // Pixels within the tolerance count here too, so worst can be non-zero while count is 0.
      result.worst = std::max(result.worst, worst);
      if (!bad) continue;
      if (result.count++ == 0) {
        result.first = "at (" + std::to_string(x) + ", " + std::to_string(y) + ") ours RGBA " +
                       std::to_string(ourRgba[0]) + "," + std::to_string(ourRgba[1]) + "," +
                       std::to_string(ourRgba[2]) + "," + std::to_string(ourRgba[3]) + " reference " +
                       std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
                       std::to_string(r[3]);
      }
    }
  }
  return result;
}

}  // namespace decode_test
