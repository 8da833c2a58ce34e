// Still WebP files of 38 bytes that claim a picture of any size: a lossless
// picture of one colour takes no bits. Loading the 16383 x 16383 one into a
// picture took 2.1 GB; every still decoder now refuses it as undecodable,
// and still decodes the same file at 4096 x 4096.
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

class OversizedStills : public kestrin_test::ToolkitSuite {};

TEST_F(OversizedStills, AreNotDecodedByAnyStillDecoder) {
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
  struct {
    uint32_t side;
    bool decodes;
  } cases[] = {{16383, false}, {4096, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.side) + " x " + std::to_string(c.side));
    const std::vector<uint8_t> bytes = OneColourLossless(c.side, c.side);
    ASSERT_EQ(bytes.size(), 38u);
    int width = 0, height = 0;
    ASSERT_TRUE(WebPGetInfo(bytes.data(), bytes.size(), &width, &height));
    ASSERT_EQ(width, static_cast<int>(c.side));
    kestrin_test::WriteBytes(dir.File("claim.webp"), bytes);

    void* bitmap = toBitmap(bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr);
    DisposeBitmap disposeBitmap(static_cast<GpBitmap*>(bitmap));
    EXPECT_EQ(bitmap != nullptr, c.decodes);
    GpBitmap* unchanged = toBitmapUnchanged(bytes.data(), bytes.size());
    DisposeBitmap disposeUnchanged(unchanged);
    EXPECT_EQ(unchanged != nullptr, c.decodes);
    EXPECT_EQ(reencode(nullptr, dir.WideFile("again.webp").c_str(), &config, bytes.data(),
                       static_cast<int64_t>(bytes.size()), 0, 0),
              c.decodes ? 1 : -6);
    EXPECT_EQ(scale(dir.WideFile("claim.webp").c_str(), 2, 2, dir.WideFile("small.webp").c_str()),
              c.decodes ? 1 : -3);
    WebPPicture picture;
    ASSERT_TRUE(WebPPictureInit(&picture));
    EXPECT_EQ(kestrin::LoadWebPIntoPicture(dir.WideFile("claim.webp").c_str(), &picture), c.decodes ? 1 : -4);
    WebPPictureFree(&picture);
  }
}

}  // namespace
