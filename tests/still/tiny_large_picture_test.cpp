// A lossless WebP picture of one colour takes no bits: 38 bytes describe
// twenty million pixels. Such files are real (cwebp makes them) and every
// still decoder opens them, whatever the ratio of pixels to bytes.
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <string>
#include <vector>

#include "frame/webp_picture_loader.h"
#include "gdiplus_fixtures.h"
#include "kestrin_still.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;
using still_test::DisposeBitmap;
using still_test::TestGdiplusSession;

// libwebp's lossless encoding of a width x height picture of one colour: only
// the header's 14-bit sides change with the size.
std::vector<uint8_t> OneColourLossless(uint32_t width, uint32_t height) {
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0x1E, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 0x11, 0, 0, 0,
                               0x2F};
  const uint32_t sides = (width - 1) | (height - 1) << 14;
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(sides >> shift));
  file.insert(file.end(), {0x07, 0x50, 0x8A, 0x2A, 0xD4, 0xA3, 0xFF, 0x81, 0x88, 0xE8, 0x7F, 0x00, 0x00});
  return file;
}

class TinyLargePictures : public kestrin_test::ToolkitSuite {};

TEST_F(TinyLargePictures, AreDecodedByEveryStillDecoder) {
  auto* toBitmap = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  auto* toBitmapUnchanged = KESTRIN_EXPORT(WebP_BitmapCreateGDIp_internal2);
  auto* reencode = KESTRIN_EXPORT(WebP_ReencodeWebPImage);
  auto* scale = KESTRIN_EXPORT(WebP_ScaleImage);
  ASSERT_TRUE(toBitmap && toBitmapUnchanged && reencode && scale);
  TestGdiplusSession session;
  ASSERT_TRUE(session.ok());
  TempDir dir;
  WebPConfig config;
  ASSERT_TRUE(WebPConfigInit(&config) && WebPConfigLosslessPreset(&config, 0));
  const uint32_t width = 5000, height = 4000;
  const std::vector<uint8_t> bytes = OneColourLossless(width, height);
  ASSERT_EQ(bytes.size(), 38u);
  int claimedWidth = 0, claimedHeight = 0;
  ASSERT_TRUE(WebPGetInfo(bytes.data(), bytes.size(), &claimedWidth, &claimedHeight));
  ASSERT_EQ(claimedWidth, static_cast<int>(width));
  ASSERT_EQ(claimedHeight, static_cast<int>(height));
  kestrin_test::WriteBytes(dir.File("claim.webp"), bytes);

  void* bitmap = toBitmap(bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr);
  DisposeBitmap disposeBitmap(static_cast<GpBitmap*>(bitmap));
  EXPECT_NE(bitmap, nullptr);
  GpBitmap* unchanged = toBitmapUnchanged(bytes.data(), bytes.size());
  DisposeBitmap disposeUnchanged(unchanged);
  EXPECT_NE(unchanged, nullptr);
  EXPECT_EQ(reencode(nullptr, dir.WideFile("again.webp").c_str(), &config, bytes.data(),
                     static_cast<int64_t>(bytes.size()), 0, 0),
            1);
  EXPECT_EQ(scale(dir.WideFile("claim.webp").c_str(), 2, 2, dir.WideFile("small.webp").c_str()), 1);
  WebPPicture picture;
  ASSERT_TRUE(WebPPictureInit(&picture));
  EXPECT_EQ(kestrin::LoadWebPIntoPicture(dir.WideFile("claim.webp").c_str(), &picture), 1);
  EXPECT_EQ(picture.width, static_cast<int>(width));
  EXPECT_EQ(picture.height, static_cast<int>(height));
  WebPPictureFree(&picture);
}

}  // namespace
