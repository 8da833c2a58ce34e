/*
 * Builds small WebP files in memory, writes them to a temporary folder and runs
 * LoadWebPIntoPicture on them, then does the same for a shared lossy file. Good input must return
 * 1 and leave ARGB pixels in the caller's WebPPicture; refused input must return the negative code
 * for its kind and leave no pixel buffer. The pictures are zeroed before the load and released
 * with WebPPictureFree afterwards.
 */
#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>

#include "frame/webp_picture_loader.h"
#include "test_support.h"

namespace {

using namespace kestrin;

using kestrin_test::TempDir;
using kestrin_test::Wide;

// A small image with distinct colours and partial alpha, encoded losslessly.
std::vector<uint8_t> EncodeStill(int width, int height, std::vector<uint8_t>* rgbaOut = nullptr) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  // The values wrap at 256, so alpha varies too: the first pixel is 0, 37, 74, 111 and the second
  // one's alpha is 259 - 256 = 3.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  uint8_t* out = nullptr;
  size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  std::vector<uint8_t> bytes(out, out + size);
  WebPFree(out);
  if (rgbaOut) *rgbaOut = rgba;
  return bytes;
}

std::vector<uint8_t> EncodeAnimation() {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(8, 8, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  for (int frame = 0; frame < 2; ++frame) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = 8;
    picture.height = 8;
    picture.use_argb = 1;
    WebPPictureAlloc(&picture);
    for (int i = 0; i < 64; ++i) picture.argb[i] = frame ? 0xFF00FF00u : 0xFFFF0000u;
    WebPAnimEncoderAdd(encoder, &picture, frame * 100, &config);
    WebPPictureFree(&picture);
  }
  // A null picture ends the animation: its timestamp, 200, gives the second frame, which starts at
  // 100, a length of 100 ms.
  WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  std::vector<uint8_t> bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

TEST(LoadWebPIntoPicture, HoldsTheDecodedPixelsAsArgb) {
  TempDir dir;
  std::vector<uint8_t> rgba;
  kestrin_test::WriteBytes(dir.File("still.webp"), EncodeStill(5, 3, &rgba));
  WebPPicture picture;
  std::memset(&picture, 0, sizeof picture);
  ASSERT_EQ(LoadWebPIntoPicture(dir.WideFile("still.webp").c_str(), &picture), 1);
  ASSERT_EQ(picture.width, 5);
  ASSERT_EQ(picture.height, 3);
  ASSERT_EQ(picture.use_argb, 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = &rgba[(y * 5 + x) * 4];
      // Moves R, G, B, A bytes into one 0xAARRGGBB word: the first pixel, 0, 37, 74, 111, becomes
      // 0x6F00254A.
      uint32_t expected = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      // Lossless keeps every colour except under alpha 0, which it may clear.
      if (p[3] != 0) {
        // argb_stride counts pixels, not bytes, and may be larger than the width, so rows are
        // found through it.
        EXPECT_EQ(picture.argb[y * picture.argb_stride + x], expected) << x << "," << y;
      }
    }
  }
  WebPPictureFree(&picture);
}

TEST(LoadWebPIntoPicture, RefusedInputs) {
  TempDir dir;
  std::vector<uint8_t> still = EncodeStill(16, 16);
  // Half of the file keeps the RIFF header, so it still looks like WebP but its image data stops
  // short.
  kestrin_test::WriteBytes(dir.File("truncated.webp"), std::vector<uint8_t>(still.begin(), still.begin() + still.size() / 2));
  kestrin_test::WriteBytes(dir.File("anim.webp"), EncodeAnimation());
  kestrin_test::WriteBytes(dir.File("empty.webp"), {});
  const uint8_t pngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  kestrin_test::WriteBytes(dir.File("image.png"), std::vector<uint8_t>(pngStart, pngStart + sizeof pngStart));
  struct Case {
    std::string name;
    int32_t expected;
  } cases[] = {
      {"missing.webp", -2}, {"empty.webp", -3}, {"truncated.webp", -4}, {"anim.webp", -4}, {"image.png", -4},
  };
  for (const Case& c : cases) {
    WebPPicture picture;
    std::memset(&picture, 0, sizeof picture);
    EXPECT_EQ(LoadWebPIntoPicture(dir.WideFile(c.name).c_str(), &picture), c.expected) << c.name;
    EXPECT_EQ(picture.argb, nullptr) << c.name;
    WebPPictureFree(&picture);
  }
  // The file here would give -4 with a real picture, so -1 shows that the null picture is what
  // gets reported.
  EXPECT_EQ(LoadWebPIntoPicture(dir.WideFile("truncated.webp").c_str(), nullptr), -1);
}

TEST(LoadWebPIntoPicture, RealLossyFileWithAlpha) {
  KESTRIN_REQUIRE_SHARED(path, "webp/still_lossy_alpha.webp");
  WebPPicture picture;
  std::memset(&picture, 0, sizeof picture);
  ASSERT_EQ(LoadWebPIntoPicture(Wide(path).c_str(), &picture), 1);
  EXPECT_EQ(picture.width, 1000);
  EXPECT_EQ(picture.height, 307);
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
  int w = 0, h = 0;
  uint8_t* bgra = WebPDecodeBGRA(bytes.data(), bytes.size(), &w, &h);
  ASSERT_NE(bgra, nullptr);
  // One memcmp over the whole image needs rows without padding, that is an argb_stride equal to
  // the width, and a little-endian machine.
  EXPECT_EQ(std::memcmp(bgra, picture.argb, static_cast<size_t>(w) * h * 4), 0);  // BGRA bytes are ARGB words
  WebPFree(bgra);
  WebPPictureFree(&picture);
}

}  // namespace
