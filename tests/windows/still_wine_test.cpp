// Still images through the real GDI+: bitmaps the caller makes, encoded and
// decoded by the toolkit, and images GDI+ itself wrote, read from memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "wine_support.h"

namespace {

using wine_test::BitmapPixels;
using wine_test::GdiplusSession;
using wine_test::MakeBitmap;
using wine_test::ReadBytes;
using wine_test::TempDir;

// Opaque gradients and a few translucent and transparent pixels, which a
// channel swap or a lost alpha shows at once.
uint32_t Pattern(int x, int y) {
  // The corner pixel has zero alpha and its right neighbour is half-transparent red; every other
  // pixel is opaque.
  if (x == 0 && y == 0) return 0x00000000u;
  if (x == 1 && y == 0) return 0x80FF0000u;
  // The modulo keeps each channel within its byte, so no channel spills into the next. Pixel (40,
  // 3) has red 280 % 256 = 24, green 15 and blue 43, which gives 0xFF180F2B.
  return 0xFF000000u | static_cast<uint32_t>(x * 7 % 256) << 16 | static_cast<uint32_t>(y * 5 % 256) << 8 |
         static_cast<uint32_t>((x + y) % 256);
}

TEST(WindowsStill, LosslessRoundTripKeepsEveryPixelOfTheCallersBitmap) {
  GdiplusSession session;
  ASSERT_TRUE(session.ok());
  TempDir dir;
  GpBitmap* source = MakeBitmap(61, 37, &Pattern);
  ASSERT_NE(source, nullptr);
  const std::wstring file = dir.File(L"pattern.webp");
  EXPECT_EQ(KESTRIN_EXPORT(WebP_CreateWebPLosslessSimpleFromBitmap)(file.c_str(), source), 1);
  UINT w = 0, h = 0;
  // The reference is read back from the bitmap itself, not recomputed from Pattern, so it holds
  // what GDI+ stores. It has to be taken before the source is disposed.
  const std::vector<uint32_t> expected = BitmapPixels(source, w, h);
  // The set drops duplicates, so its size is the number of distinct 32-bit values, with alpha
  // counted as part of the colour.
  EXPECT_EQ(KESTRIN_EXPORT(BitmapCountColors)(source), std::set<uint32_t>(expected.begin(), expected.end()).size());
  GdipDisposeImage(source);

  const std::vector<uint8_t> bytes = ReadBytes(file);
  // A WebP file starts with a 12-byte RIFF header, so anything that short holds no image data.
  ASSERT_GT(bytes.size(), 12u);
  WebPBitstreamFeatures features{};
  EXPECT_EQ(KESTRIN_EXPORT(WebP_GetFeatures)(bytes.data(), bytes.size(), &features, WEBP_DECODER_ABI_VERSION), 0);
  EXPECT_EQ(features.width, 61);
  EXPECT_EQ(features.height, 37);
  EXPECT_TRUE(features.has_alpha);
  auto* decoded = static_cast<GpBitmap*>(
      KESTRIN_EXPORT(WebP_BitmapCreateGDIp)(bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr));
  ASSERT_NE(decoded, nullptr);
  const std::vector<uint32_t> actual = BitmapPixels(decoded, w, h);
  EXPECT_EQ(w, 61u);
  EXPECT_EQ(h, 37u);
  // The sizes must agree before the loop, which indexes both vectors with one counter.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    // Fully transparent pixels keep only their alpha.
    const uint32_t mask = expected[i] >> 24 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
    // ASSERT stops at the first differing pixel; EXPECT could report up to 61 * 37 = 2257 of them.
    ASSERT_EQ(actual[i] & mask, expected[i] & mask) << "pixel " << i;
  }
  GdipDisposeImage(decoded);
}

TEST(WindowsStill, LossyFileAndAdvancedMemoryResultDecodeCloseToTheSource) {
  GdiplusSession session;
  ASSERT_TRUE(session.ok());
  TempDir dir;
  // The factors keep both gradients inside a byte: red reaches 63 * 4 = 252 and green 47 * 5 =
  // 235, while blue stays 0. The error sum below relies on the same formulas.
  GpBitmap* source = MakeBitmap(64, 48, [](int x, int y) { return 0xFF000000u | (x * 4u) << 16 | (y * 5u) << 8; });
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(KESTRIN_EXPORT(WebP_CreateWebPLossySimpleFromBitmap)(dir.File(L"lossy.webp").c_str(), source, 90.0f), 1);
  WebPConfig config;
  ASSERT_TRUE(WebPConfigInit(&config));
  WebPMemoryResult result{};
  EXPECT_EQ(KESTRIN_EXPORT(WebP_CreateWebPAdvancedFromBitmap)(nullptr, source, &config, 1, &result), 1);
  GdipDisposeImage(source);
  ASSERT_NE(result.data, nullptr);
  // The encoded bytes are copied before WebP_FreeUp takes the result back, because the loop below
  // still reads them.
  std::vector<uint8_t> memory(result.data, result.data + result.dataSize);
  EXPECT_EQ(KESTRIN_EXPORT(WebP_FreeUp)(&result), 1);

  for (const std::vector<uint8_t>& bytes : {ReadBytes(dir.File(L"lossy.webp")), memory}) {
    ASSERT_GT(bytes.size(), 12u);
    // The form type sits at offset 8, after "RIFF" and the 32-bit size; the length check above
    // keeps this read in bounds.
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WEBP", 4), 0);
    int width = 0, height = 0;
    uint8_t* rgba = WebPDecodeBGRA(bytes.data(), bytes.size(), &width, &height);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    double error = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint8_t* p = rgba + (y * 64 + x) * 4;
        // The decoder was asked for BGRA, so p[2] is red, p[1] green and p[0] blue, whatever the
        // buffer's name says. Blue was 0 in the source, so its value is its own error.
        error += std::abs(p[2] - x * 4) + std::abs(p[1] - y * 5) + p[0];
      }
    WebPFree(rgba);
    // This is the mean absolute error per colour sample: with 64 * 48 * 3 = 9216 samples, the sum
    // must stay below 36864.
    EXPECT_LT(error / (64 * 48 * 3), 4.0);
  }
}

// PNG bytes written by the system's own encoder, read back from memory over
// ole32's stream: as a bitmap, and as an HBITMAP composed over a background.
TEST(WindowsStill, FromMemoryReadsWhatGdiplusWrote) {
  GdiplusSession session;
  ASSERT_TRUE(session.ok());
  TempDir dir;
  // The left ten columns are opaque blue and the right ten fully transparent.
  GpBitmap* source = MakeBitmap(20, 10, [](int x, int) { return x < 10 ? 0xFF0000FFu : 0x00000000u; });
  ASSERT_NE(source, nullptr);
  UINT count = 0, size = 0;
  ASSERT_EQ(GdipGetImageEncodersSize(&count, &size), Ok);
  // The size is in bytes and covers the strings that the codec records point to as well as the
  // records. The png pointer below points into this buffer, so it must live until the save is
  // done.
  std::vector<uint8_t> list(size);
  auto* encoders = reinterpret_cast<ImageCodecInfo*>(list.data());
  ASSERT_EQ(GdipGetImageEncoders(count, size, encoders), Ok);
  const ImageCodecInfo* png = nullptr;
  for (UINT i = 0; i < count; ++i)
    if (std::wstring(encoders[i].MimeType) == L"image/png") png = &encoders[i];
  ASSERT_NE(png, nullptr);
  const std::wstring file = dir.File(L"half.png");
  ASSERT_EQ(GdipSaveImageToFile(source, file.c_str(), &png->Clsid, nullptr), Ok);
  GdipDisposeImage(source);
  const std::vector<uint8_t> bytes = ReadBytes(file);

  auto* bitmap = static_cast<GpBitmap*>(KESTRIN_EXPORT(_GDIPlus_BitmapCreateFromMemory3)(
      bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0));
  ASSERT_NE(bitmap, nullptr);
  UINT w = 0, h = 0;
  const std::vector<uint32_t> pixels = BitmapPixels(bitmap, w, h);
  GdipDisposeImage(bitmap);
  ASSERT_EQ(pixels.size(), 200u);
  EXPECT_EQ(pixels[0], 0xFF0000FFu);
  // Index 15 is column 15 of the first row, in the transparent half; only its alpha is checked.
  EXPECT_EQ(pixels[15] >> 24, 0u);

  // With -1 as the third argument the same export returns a GDI handle, which is why DeleteObject
  // releases it and not GdipDisposeImage.
  HBITMAP composed = KESTRIN_EXPORT(_GDIPlus_BitmapCreateFromMemory3)(bytes.data(),
                                                                      static_cast<uint32_t>(bytes.size()), -1,
                                                                      0xFF00FF00u);
  ASSERT_NE(composed, nullptr);
  BITMAP info{};
  // GetObjectW returns the number of bytes it stored, so equality means the whole record was
  // filled.
  EXPECT_EQ(GetObjectW(composed, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 20);
  EXPECT_EQ(info.bmHeight, 10);
  EXPECT_TRUE(DeleteObject(composed));
  // Four bytes are only half of the PNG signature, so no image can come of them.
  EXPECT_EQ(KESTRIN_EXPORT(_GDIPlus_BitmapCreateFromMemory3)(bytes.data(), 4, 0, 0), nullptr);
}

TEST(WindowsStill, VersionTextIsTheToolkitsOwn) {
  const char* version = KESTRIN_EXPORT(Web_DLL_Version2)();
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version, "0.5.1");
  // This compares the pointers, not the text: repeated calls must hand out the same string.
  EXPECT_EQ(KESTRIN_EXPORT(Web_DLL_Version2)(), version);
}

}  // namespace
