#include "decode_test_util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "test_support.h"

namespace decode_test {

DecodeStatus Decode(const std::vector<uint8_t>& bytes, std::unique_ptr<DecodedImage>& out) {
  return gdiplus_codec::DecodeImage(bytes.data(), bytes.size(), out);
}

std::vector<uint8_t> Render(DecodedImage& image, uint32_t frame) {
  std::vector<uint8_t> pixels(size_t{image.width(frame)} * image.height(frame) * 4, 0xCD);
  if (image.RenderFrame(frame, pixels.data()) != DecodeStatus::Ok) pixels.clear();
  return pixels;
}

void Convert(const std::string& args) {
  std::string command = std::string(kConvert) + " " + args + " 2>/dev/null";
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

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
}

std::vector<uint8_t> PngChunk(const char type[4], const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk;
  PutBe32(chunk, static_cast<uint32_t>(data.size()));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  PutBe32(chunk, static_cast<uint32_t>(crc));
  return chunk;
}

}  // namespace decode_test
