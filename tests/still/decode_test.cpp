/*
 * Checks the still-image exports: reading a WebP header, decoding into a GDI+ bitmap or an
 * HBITMAP, loading another format through GDI+, and counting a bitmap's distinct colours. Most
 * tests encode a synthetic image in memory, pass the bytes to an export, and compare the pixels
 * with libwebp's own decode or with values worked out here. Where a GDI+ bitmap comes back, the
 * test has opened a session first and releases the bitmap before that session ends. A few tests
 * look at the session itself: which exports need the caller's, and that none is left running.
 */
#include <gtest/gtest.h>

#include <webp/decode.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gdiplus_fixtures.h"
#include "kestrin_still.h"
#include "still_fixtures.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;
using still_test::DisposeBitmap;
using still_test::Rgba;
using still_test::TestGdiplusSession;


// Gives the reference pixels, four bytes each, with blue or red first according to the flag. The
// result is empty when libwebp refuses the file.
std::vector<uint8_t> LibwebpDecode(const std::vector<uint8_t>& file, bool bgra) {
  int w = 0, h = 0;
  uint8_t* pixels = bgra ? WebPDecodeBGRA(file.data(), file.size(), &w, &h)
                         : WebPDecodeRGBA(file.data(), file.size(), &w, &h);
  if (!pixels) return {};
  // Widening before the multiplication keeps the byte count out of int arithmetic. The pixels are
  // copied because libwebp's buffer has to go back through WebPFree.
  std::vector<uint8_t> bytes(pixels, pixels + static_cast<size_t>(w) * h * 4);
  WebPFree(pixels);
  return bytes;
}

// Has ImageMagick write a PNG and returns its bytes, or nothing if the command fails. The source
// text goes into the command line as it stands, so a caller must quote anything the shell would
// interpret, such as the parentheses of a colour. The png32 prefix forces 8-bit RGBA.
std::vector<uint8_t> PngBytes(const TempDir& dir, const std::string& source) {
  std::string path = dir.File("image.png");
  if (!kestrin_test::Run("/usr/bin/convert " + source + " png32:'" + path + "'")) return {};
  return kestrin_test::ReadBytes(path);
}

class StillFeatures : public kestrin_test::ToolkitSuite {};

TEST_F(StillFeatures, ReportWhatLibwebpReads) {
  auto* info = KESTRIN_EXPORT(WebP_BitmapGetInfo);
  auto* features = KESTRIN_EXPORT(WebP_GetFeatures);
  ASSERT_TRUE(info && features);
  std::vector<uint8_t> lossy = still_test::EncodeLossy(still_test::PhotoLike(33, 17, 1, true), 50);
  WebPBitstreamFeatures record{};
  ASSERT_EQ(info(lossy.data(), static_cast<uint32_t>(lossy.size()), &record), 1);
  EXPECT_EQ(record.width, 33);
  EXPECT_EQ(record.height, 17);
  EXPECT_NE(record.has_alpha, 0);
  EXPECT_EQ(record.has_animation, 0);
  // libwebp's format codes: 1 is lossy, 2 is lossless.
  EXPECT_EQ(record.format, 1);

  const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  EXPECT_EQ(info(png, sizeof png, &record), 0);
  // Twenty bytes cover the 12-byte RIFF header and the first chunk's 8-byte header, but none of
  // that chunk's payload. This export answers 0 for it, while the other one below names the cause
  // as too little data.
  EXPECT_EQ(info(lossy.data(), 20, &record), 0);
  EXPECT_EQ(info(lossy.data(), static_cast<uint32_t>(lossy.size()), nullptr), 0);

  std::vector<uint8_t> lossless = still_test::EncodeLossless(still_test::PhotoLike(5, 4));
  // The last argument is an ABI version with the major number in its high byte. 0x0210 and 0x0200
  // share major 2, so both are accepted.
  EXPECT_EQ(features(lossless.data(), lossless.size(), &record, 0x0210), VP8_STATUS_OK);
  EXPECT_EQ(record.format, 2);
  EXPECT_EQ(features(lossless.data(), lossless.size(), &record, 0x0200), VP8_STATUS_OK);
  EXPECT_EQ(features(lossless.data(), 20, &record, 0x0210), VP8_STATUS_NOT_ENOUGH_DATA);
  EXPECT_EQ(features(nullptr, 10, &record, 0x0210), VP8_STATUS_INVALID_PARAM);
  // Another major ABI version: refused, and the record is not touched.
  WebPBitstreamFeatures untouched;
  // The fill pattern makes a write to the record show up in the comparison with the copy, which is
  // taken before the call.
  std::memset(&untouched, 0x5A, sizeof untouched);
  WebPBitstreamFeatures copy = untouched;
  EXPECT_EQ(features(lossless.data(), lossless.size(), &untouched, 0x0300), VP8_STATUS_INVALID_PARAM);
  EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof copy), 0);
}

TEST_F(StillFeatures, AnimatedFileIsReportedAndNotDecoded) {
  KESTRIN_REQUIRE_SHARED(animated, "webp/anim_lossy_dispose_bg.webp");
  auto* info = KESTRIN_EXPORT(WebP_BitmapGetInfo);
  auto* create = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  auto* createRgba = KESTRIN_EXPORT(WebP_BitmapCreateGDIp_internal2);
  ASSERT_TRUE(info && create && createRgba);
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(animated);
  WebPBitstreamFeatures record{};
  // Reading the header of an animation succeeds and sets its flag; only the decoding exports turn
  // the file down.
  EXPECT_EQ(info(bytes.data(), static_cast<uint32_t>(bytes.size()), &record), 1);
  EXPECT_NE(record.has_animation, 0);
  // With a session open, a missing one cannot be the reason for the null results.
  TestGdiplusSession session;
  EXPECT_EQ(create(bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(createRgba(bytes.data(), bytes.size()), nullptr);
}

class BitmapCreate : public kestrin_test::ToolkitSuite {};

TEST_F(BitmapCreate, HoldsLibwebpsDecodeInEitherChannelOrder) {
  auto* create = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  auto* createRgba = KESTRIN_EXPORT(WebP_BitmapCreateGDIp_internal2);
  ASSERT_TRUE(create && createRgba);
  TestGdiplusSession session;
  ASSERT_TRUE(session.ok());
  Rgba image = still_test::PhotoLike(37, 23, 8, true);
  for (const std::vector<uint8_t>& file : {still_test::EncodeLossy(image, 65), still_test::EncodeLossless(image)}) {
    // The export's return type is HBITMAP, but with the fifth argument 0 the handle is really a
    // GDI+ bitmap, hence the cast. With 1 there it is a true HBITMAP.
    auto* bitmap = static_cast<GpBitmap*>(create(file.data(), file.size(), 0, 0, 0, 0, nullptr));
    ASSERT_NE(bitmap, nullptr);
    // Declared after the session, so it is destroyed first, at the end of each pass through the
    // loop.
    DisposeBitmap disposeBgra(bitmap);
    int w = 0, h = 0;
    EXPECT_EQ(still_test::BitmapBgra(bitmap, &w, &h), LibwebpDecode(file, true));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);

    GpBitmap* traded = createRgba(file.data(), file.size());
    ASSERT_NE(traded, nullptr);
    DisposeBitmap disposeRgba(traded);
    // This export stores red where GDI+ keeps blue. Read back as BGRA, an opaque red pixel gives
    // 255, 0, 0, 255 instead of 0, 0, 255, 255, which is libwebp's RGBA order.
    EXPECT_EQ(still_test::BitmapBgra(traded), LibwebpDecode(file, false));
  }
}

TEST_F(BitmapCreate, RefusesDataThatIsNotOneDecodableImage) {
  auto* create = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  auto* createRgba = KESTRIN_EXPORT(WebP_BitmapCreateGDIp_internal2);
  ASSERT_TRUE(create && createRgba);
  TestGdiplusSession session;
  std::vector<uint8_t> file = still_test::EncodeLossy(still_test::PhotoLike(20, 20), 50);
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'w', 'e', 'b', 'p'};
  EXPECT_EQ(create(nullptr, 100, 0, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(create(file.data(), 0, 0, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(create(text.data(), text.size(), 0, 0, 0, 0, nullptr), nullptr);
  // Half a file may still have a readable header, but its pixel data is incomplete, and a partial
  // picture must not be returned.
  EXPECT_EQ(create(file.data(), file.size() / 2, 0, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(createRgba(nullptr, 100), nullptr);
  EXPECT_EQ(createRgba(text.data(), text.size()), nullptr);
  EXPECT_EQ(createRgba(file.data(), file.size() / 2), nullptr);
}

TEST_F(BitmapCreate, WidestImageIsAccepted) {
  auto* create = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  ASSERT_NE(create, nullptr);
  TestGdiplusSession session;
  // WebP limits each dimension to 16383, which is 2^14 - 1. A height of 1 keeps the image small.
  std::vector<uint8_t> file = still_test::EncodeLossless(still_test::PhotoLike(16383, 1));
  ASSERT_FALSE(file.empty());
  auto* bitmap = static_cast<GpBitmap*>(create(file.data(), file.size(), 0, 0, 0, 0, nullptr));
  ASSERT_NE(bitmap, nullptr);
  DisposeBitmap dispose(bitmap);
  REAL w = 0, h = 0;
  ASSERT_EQ(GdipGetImageDimension(bitmap, &w, &h), Ok);
  EXPECT_EQ(w, 16383.0f);
  EXPECT_EQ(h, 1.0f);
}

// Rebuilds the expected picture from libwebp's decode: a 3 x 3 box filter on the colour channels
// of interior pixels, everything else as decoded. Noise may then move a colour channel by one
// step, while alpha must match exactly.
TEST_F(BitmapCreate, SmoothsInteriorPixelsThenAddsNoise) {
  auto* create = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  ASSERT_NE(create, nullptr);
  TestGdiplusSession session;
  Rgba image = still_test::PhotoLike(9, 7, 4, true);
  // Flips some of the low six bits by byte position, 37 for byte 1 and 74 & 63 = 10 for byte 2, so
  // that neighbours differ and the filter has something to smooth.
  for (uint8_t& b : image.bytes) b = static_cast<uint8_t>(b ^ (((&b - image.bytes.data()) * 37) & 0x3F));
  for (size_t i = 3; i < image.bytes.size(); i += 4) image.bytes[i] |= 1;  // no fully transparent pixel
  std::vector<uint8_t> file = still_test::EncodeLossless(image);
  std::vector<uint8_t> decoded = LibwebpDecode(file, true);

  // Noise amount 0 acts as 1: at most one step of change per channel.
  auto* bitmap = static_cast<GpBitmap*>(create(file.data(), file.size(), 1, 0, 0, 0, nullptr));
  ASSERT_NE(bitmap, nullptr);
  DisposeBitmap dispose(bitmap);
  std::vector<uint8_t> got = still_test::BitmapBgra(bitmap);
  // The loops below index both buffers by the same position, so a size mismatch has to stop the
  // test here.
  ASSERT_EQ(got.size(), decoded.size());
  const int w = 9, h = 7;
  size_t smoothedAway = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) {
        size_t i = (static_cast<size_t>(y) * w + x) * 4 + c;
        int expected = decoded[i];
        // In a 9 x 7 image the interior is 7 x 5 = 35 pixels, or 105 colour channels. Border
        // pixels lack a full neighbourhood and keep their decoded value.
        if (c < 3 && x > 0 && y > 0 && x < w - 1 && y < h - 1) {
          // The sum reads the decoded pixels and never the smoothed ones, so the order of the
          // visit does not matter. The division truncates: a sum of 1003 gives 111.
          int sum = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) sum += decoded[(static_cast<size_t>(y + dy) * w + x + dx) * 4 + c];
          expected = sum / 9;
          smoothedAway += expected != decoded[i];
        }
        if (c == 3) {
          EXPECT_EQ(got[i], expected) << "alpha changed at " << x << "," << y;
        } else {
          EXPECT_LE(std::abs(got[i] - expected), 1) << x << "," << y << " channel " << c;
        }
      }
    }
  }
  EXPECT_GT(smoothedAway, 20u);  // the fixture really differs from its box filter
}

TEST_F(BitmapCreate, NoiseWithoutSmoothingOnNarrowImages) {
  auto* create = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  ASSERT_NE(create, nullptr);
  TestGdiplusSession session;
  // 2 x 200 mid grey: nothing is interior, so only the noise changes pixels;
  // 200 acts as 64, so changes stay within 32 but reach well beyond 1.
  Rgba image = still_test::Solid(2, 200, 128, 128, 128, 200);
  std::vector<uint8_t> file = still_test::EncodeLossless(image);
  auto* bitmap = static_cast<GpBitmap*>(create(file.data(), file.size(), 1, 200, 0, 0, nullptr));
  ASSERT_NE(bitmap, nullptr);
  DisposeBitmap dispose(bitmap);
  std::vector<uint8_t> got = still_test::BitmapBgra(bitmap);
  ASSERT_EQ(got.size(), 2u * 200 * 4);
  int largest = 0;
  // The 400 pixels give 1200 colour channels, enough samples to expect a change near the limit.
  // The fourth byte of a pixel is alpha, which noise leaves alone.
  for (size_t i = 0; i < got.size(); ++i) {
    if (i % 4 == 3) {
      EXPECT_EQ(got[i], 200);
      continue;
    }
    int delta = std::abs(got[i] - 128);
    EXPECT_LE(delta, 32);
    largest = std::max(largest, delta);
  }
  EXPECT_GE(largest, 24);

  Rgba one = still_test::Solid(1, 1, 10, 20, 30, 255);
  std::vector<uint8_t> single = still_test::EncodeLossless(one);
  auto* tiny = static_cast<GpBitmap*>(create(single.data(), single.size(), 1, 64, 0, 0, nullptr));
  ASSERT_NE(tiny, nullptr);
  DisposeBitmap disposeTiny(tiny);
  std::vector<uint8_t> pixel = still_test::BitmapBgra(tiny);
  ASSERT_EQ(pixel.size(), 4u);
  // Solid takes red first and the bitmap holds blue first, so 30 is the blue at index 0 and 10 the
  // red at index 2.
  EXPECT_LE(std::abs(pixel[0] - 30), 32);
  EXPECT_LE(std::abs(pixel[1] - 20), 32);
  // Only an upper bound is needed for red: 10 - 32 would fall below zero, and a value that wrapped
  // round to 234 would fail this check.
  EXPECT_LE(pixel[2], 10 + 32);
  EXPECT_EQ(pixel[3], 255);
}

TEST_F(BitmapCreate, CountsColoursOnlyWhenAskedWithOne) {
  auto* create = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  ASSERT_NE(create, nullptr);
  TestGdiplusSession session;
  Rgba image = still_test::PhotoLike(64, 32, 6, true);
  std::vector<uint8_t> file = still_test::EncodeLossless(image);
  std::vector<uint8_t> decoded = LibwebpDecode(file, true);
  // The reference count treats a pixel's four bytes as one 32-bit value, so two pixels that differ
  // only in alpha count as two.
  std::set<uint32_t> distinct;
  for (size_t i = 0; i < decoded.size(); i += 4) {
    uint32_t v;
    std::memcpy(&v, &decoded[i], 4);
    distinct.insert(v);
  }
  // The 7 is a marker that shows whether the export wrote here. A flag of 1 replaces it with the
  // count, and a flag of 2 below must leave it as it is.
  uint32_t count = 7;
  auto* counted = static_cast<GpBitmap*>(create(file.data(), file.size(), 0, 0, 0, 1, &count));
  ASSERT_NE(counted, nullptr);
  GdipDisposeImage(counted);
  EXPECT_EQ(count, distinct.size());

  count = 7;
  auto* notCounted = static_cast<GpBitmap*>(create(file.data(), file.size(), 0, 0, 0, 2, &count));
  ASSERT_NE(notCounted, nullptr);
  GdipDisposeImage(notCounted);
  EXPECT_EQ(count, 7u);
  // Asking for a count without a place to put it must still produce the bitmap.
  auto* nowhere = static_cast<GpBitmap*>(create(file.data(), file.size(), 0, 0, 0, 1, nullptr));
  ASSERT_NE(nowhere, nullptr);
  GdipDisposeImage(nowhere);
}

TEST_F(BitmapCreate, HbitmapIsComposedOverBlackAndOutlivesTheSession) {
  auto* create = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  ASSERT_NE(create, nullptr);
  // Three pixels: green at alpha 0, opaque red, and white at alpha 128.
  Rgba image{3, 1, {0, 255, 0, 0, /**/ 255, 0, 0, 255, /**/ 255, 255, 255, 128}};
  std::vector<uint8_t> file = still_test::EncodeLossless(image);
  // No session of the test's own: the HBITMAP needs none.
  ASSERT_FALSE(still_test::GdiplusRunning());
  // No session is running at this point, so one found after the call could only be the export's
  // own.
  HBITMAP hbitmap = create(file.data(), file.size(), 0, 0, 1, 0, nullptr);
  ASSERT_NE(hbitmap, nullptr);
  EXPECT_FALSE(still_test::GdiplusRunning()) << "the export left its GDI+ session running";
  int w = 0, h = 0;
  std::vector<uint8_t> pixels = still_test::HbitmapBgra(hbitmap, &w, &h);
  ASSERT_EQ(pixels.size(), 12u);
  // The fully transparent pixel must come out black, with none of its green showing. The
  // comparisons take three bytes a pixel and leave the fourth unchecked.
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 3), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4, pixels.begin() + 7), (std::vector<uint8_t>{0, 0, 255}));
  for (int c = 8; c < 11; ++c) EXPECT_NEAR(pixels[c], 128, 1);  // white at half alpha over black
  EXPECT_TRUE(DeleteObject(hbitmap));
}

TEST_F(BitmapCreate, BitmapStaysUsableInTheCallersSession) {
  auto* create = KESTRIN_EXPORT(WebP_BitmapCreateGDIp);
  ASSERT_NE(create, nullptr);
  std::vector<uint8_t> file = still_test::EncodeLossless(still_test::PhotoLike(12, 10));
  TestGdiplusSession session;
  auto* bitmap = static_cast<GpBitmap*>(create(file.data(), file.size(), 0, 0, 0, 0, nullptr));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(still_test::BitmapBgra(bitmap), LibwebpDecode(file, true));
  // The bitmap belongs to the caller's session and must be released before End, because GDI+
  // objects may not outlive the shutdown of GDI+.
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
  session.End();
  EXPECT_FALSE(still_test::GdiplusRunning());
}

class BitmapFromMemory : public kestrin_test::ToolkitSuite {};

TEST_F(BitmapFromMemory, ReadsWhatGdiplusReads) {
  auto* fromMemory = KESTRIN_EXPORT(_GDIPlus_BitmapCreateFromMemory3);
  auto* info = KESTRIN_EXPORT(WebP_BitmapGetInfo);
  ASSERT_TRUE(fromMemory && info);
  TempDir dir;
  std::vector<uint8_t> png = PngBytes(dir, "-size 7x5 xc:'rgba(16,32,48,0.5)'");
  ASSERT_FALSE(png.empty());
  WebPBitstreamFeatures record{};
  EXPECT_EQ(info(png.data(), static_cast<uint32_t>(png.size()), &record), 0);

  // It runs in the caller's session and starts none of its own.
  EXPECT_EQ(fromMemory(png.data(), static_cast<uint32_t>(png.size()), 0, 0xFF000000u), nullptr);

  // The call above returned null without a session; the same bytes load once this one is open.
  TestGdiplusSession session;
  auto* bitmap = static_cast<GpBitmap*>(fromMemory(png.data(), static_cast<uint32_t>(png.size()), 0, 0xFF000000u));
  ASSERT_NE(bitmap, nullptr);
  int w = 0, h = 0;
  std::vector<uint8_t> pixels = still_test::BitmapBgra(bitmap, &w, &h);
  GdipDisposeImage(bitmap);
  ASSERT_EQ(w, 7);
  ASSERT_EQ(h, 5);
  // The bytes are blue first, so the source colour 16, 32, 48 reads back reversed. Alpha 0.5 is
  // 127.5 of 255, hence the tolerance of one.
  EXPECT_EQ(pixels[0], 48);
  EXPECT_EQ(pixels[1], 32);
  EXPECT_EQ(pixels[2], 16);
  EXPECT_NEAR(pixels[3], 128, 1);

  // Mode -1: an HBITMAP over the caller's background.
  HBITMAP hbitmap = fromMemory(png.data(), static_cast<uint32_t>(png.size()), -1, 0xFFFFFFFFu);
  ASSERT_NE(hbitmap, nullptr);
  std::vector<uint8_t> composed = still_test::HbitmapBgra(hbitmap);
  DeleteObject(hbitmap);
  ASSERT_EQ(composed.size(), 7u * 5 * 4);
  // Half of 48 over a background of 255 is about 151. The tolerance covers alpha being 127 or 128
  // and the rounding of the blend.
  EXPECT_NEAR(composed[0], (48 + 255) / 2, 2);
  EXPECT_EQ(composed[3], 255);

  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(fromMemory(junk, sizeof junk, 0, 0), nullptr);
  EXPECT_EQ(fromMemory(junk, sizeof junk, -1, 0), nullptr);
  EXPECT_EQ(fromMemory(nullptr, 10, 0, 0), nullptr);
  EXPECT_EQ(fromMemory(png.data(), 0, 0, 0), nullptr);
}

class BitmapCountColors : public kestrin_test::ToolkitSuite {};

TEST_F(BitmapCountColors, AlphaIsPartOfTheValue) {
  auto* count = KESTRIN_EXPORT(BitmapCountColors);
  ASSERT_NE(count, nullptr);
  TestGdiplusSession session;
  GpBitmap* solid = still_test::MakeBitmap(still_test::Solid(50, 40, 9, 8, 7, 255));
  ASSERT_NE(solid, nullptr);
  DisposeBitmap disposeSolid(solid);
  EXPECT_EQ(count(solid), 1u);

  // Both pixels have the same colour and differ only in alpha, 255 against 128.
  GpBitmap* two = still_test::MakeBitmap(Rgba{2, 1, {9, 8, 7, 255, 9, 8, 7, 128}});
  ASSERT_NE(two, nullptr);
  DisposeBitmap disposeTwo(two);
  EXPECT_EQ(count(two), 2u);

  // A freshly made bitmap is all transparent zero.
  GpBitmap* blank = still_test::MakeBlankBitmap(30, 30);
  ASSERT_NE(blank, nullptr);
  DisposeBitmap disposeBlank(blank);
  EXPECT_EQ(count(blank), 1u);
  EXPECT_EQ(count(nullptr), 0u);
}

// The count's memory grows with the colours it meets: it works where the
// address space has room for little more than the image (a 32-bit process,
// ThreadSanitizer's shadow), with many colours from all over the 32-bit range.
TEST_F(BitmapCountColors, CountsWithLittleAddressSpaceToSpare) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
  auto* count = KESTRIN_EXPORT(BitmapCountColors);
  ASSERT_NE(count, nullptr);
  TestGdiplusSession session;
  Rgba pixels{640, 480, std::vector<uint8_t>(640 * 480 * 4)};
  std::set<uint32_t> values;
  // A fixed seed gives the same pixels in every run. The generator relies on unsigned wraparound
  // at 2^64, and its upper half is used because the low bits of such a generator repeat after
  // short periods.
  uint64_t state = 99;
  for (size_t i = 0; i < pixels.bytes.size(); i += 4) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t value = static_cast<uint32_t>(state >> 32) | 0x01000000u;  // alpha 1 or more: kept as it is
    std::memcpy(&pixels.bytes[i], &value, 4);
    values.insert(value);
  }
  GpBitmap* bitmap = still_test::MakeBitmap(pixels);
  ASSERT_NE(bitmap, nullptr);
  DisposeBitmap dispose(bitmap);
  // Counting once without a limit separates a wrong count from a shortage of memory in the child.
  ASSERT_EQ(count(bitmap), values.size());

  unsigned long long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  ASSERT_NE(statm, nullptr);
  // The first field of statm is the process's total virtual size in pages, the quantity that
  // RLIMIT_AS restricts.
  ASSERT_EQ(std::fscanf(statm, "%llu", &pages), 1);
  std::fclose(statm);
  // The allowance is 96 x 2^20 = 100,663,296 bytes above the present size. A flat table with one
  // bit for each 32-bit value would need 512 MiB and could not fit.
  const rlim_t room = pages * sysconf(_SC_PAGESIZE) + (rlim_t{96} << 20);
  // The limit is set in a child so that the test process keeps its own address space. The child
  // inherits the bitmap and the open session.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{room, room};
    setrlimit(RLIMIT_AS, &limit);
    // The exit code carries the verdict. _exit skips exit handlers and destructors, so the child
    // neither flushes inherited output nor runs the parent's cleanup.
    _exit(count(bitmap) == values.size() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WIFEXITED is false when a signal ended the child, for instance an abort after a failed
  // allocation, so that counts as a failure too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no count within 96 MiB more than the process had";
}

}  // namespace
