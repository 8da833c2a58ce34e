/*
 * Runs the lossy, lossless and advanced bitmap-to-WebP exports on GDI+ bitmaps built in the test,
 * then checks the return code and what reached the disk or memory. The usual path is pixels to
 * bitmap, bitmap to export, then the file decoded or its bytes compared with another encoding. A
 * GDI+ session must be live before a bitmap is made and must outlast it, so the session is
 * declared first and the bitmap's disposer after it. The simple and advanced exports report the
 * same kind of failure with different codes, which the tests pin separately.
 */
#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include <cmath>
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

using LossyFunction = decltype(WebP_CreateWebPLossySimpleFromBitmap);
using LosslessFunction = decltype(WebP_CreateWebPLosslessSimpleFromBitmap);
using AdvancedFunction = decltype(WebP_CreateWebPAdvancedFromBitmap);

// Looks the exports up once per test. Each test asserts all() before its first call, so a lookup
// that gave null ends the test instead of being called.
struct Exports {
  LossyFunction* lossy = KESTRIN_EXPORT(WebP_CreateWebPLossySimpleFromBitmap);
  LosslessFunction* lossless = KESTRIN_EXPORT(WebP_CreateWebPLosslessSimpleFromBitmap);
  AdvancedFunction* advanced = KESTRIN_EXPORT(WebP_CreateWebPAdvancedFromBitmap);
  decltype(WebP_FreeUp)* freeUp = KESTRIN_EXPORT(WebP_FreeUp);
  bool all() const { return lossy && lossless && advanced && freeUp; }
};

// Starts from libwebp's defaults and overrides two fields. The quality is not checked here, so a
// test can pass 101 and let the export meet the invalid value.
WebPConfig Config(float quality, bool lossless = false) {
  WebPConfig config;
  WebPConfigInit(&config);
  config.quality = quality;
  config.lossless = lossless;
  return config;
}

class SimpleEncode : public kestrin_test::ToolkitSuite {};

// The round trip is compared byte for byte, which only a lossless encoding can satisfy. The second
// half feeds a bitmap that is not 32-bit, so the export has to obtain converted pixels from it.
TEST_F(SimpleEncode, LosslessKeepsThePixelsAndTheLockConvertsOtherFormats) {
  Exports e;
  ASSERT_TRUE(e.all());
  TestGdiplusSession session;
  TempDir dir;
  Rgba image = still_test::PhotoLike(45, 30, 2, true);
  // Setting the lowest alpha bit turns 0 into 1, so no pixel is fully transparent. The encoder may
  // change the colour under alpha 0, and the exact comparison below would then fail.
  for (size_t i = 3; i < image.bytes.size(); i += 4) image.bytes[i] |= 1;  // colour counts everywhere
  GpBitmap* bitmap = still_test::MakeBitmap(image);
  ASSERT_NE(bitmap, nullptr);
  DisposeBitmap dispose(bitmap);
  ASSERT_EQ(e.lossless(dir.WideFile("a.webp").c_str(), bitmap), 1);
  Rgba back = still_test::DecodeFile(dir.File("a.webp"));
  EXPECT_EQ(back.width, 45);
  EXPECT_EQ(back.bytes, image.bytes);

  // A 24-bit bitmap: same colours, every pixel opaque.
  GpBitmap* rgb = still_test::MakeBitmap(image, PixelFormat24bppRGB);
  ASSERT_NE(rgb, nullptr);
  DisposeBitmap disposeRgb(rgb);
  ASSERT_EQ(e.lossless(dir.WideFile("rgb.webp").c_str(), rgb), 1);
  Rgba opaque = still_test::DecodeFile(dir.File("rgb.webp"));
  // The sizes must match before the loop indexes both buffers with one counter.
  ASSERT_EQ(opaque.bytes.size(), image.bytes.size());
  size_t wrong = 0;
  // Every fourth byte is alpha and must be 255, since the 24-bit bitmap stored none. Mismatches
  // are counted so that a bad encoding gives one failure, not thousands.
  for (size_t i = 0; i < image.bytes.size(); ++i) wrong += opaque.bytes[i] != (i % 4 == 3 ? 255 : image.bytes[i]);
  EXPECT_EQ(wrong, 0u);
}

TEST_F(SimpleEncode, QualityIsClampedToZeroToHundred) {
  Exports e;
  ASSERT_TRUE(e.all());
  TestGdiplusSession session;
  TempDir dir;
  GpBitmap* bitmap = still_test::MakeBitmap(still_test::PhotoLike(64, 48, 7));
  ASSERT_NE(bitmap, nullptr);
  DisposeBitmap dispose(bitmap);
  // Each call overwrites the same file and returns its bytes. The check is an EXPECT because a
  // gtest ASSERT cannot be used in a function that returns a value.
  auto encode = [&](float quality) {
    std::string name = dir.File("q.webp");
    EXPECT_EQ(e.lossy(kestrin_test::Wide(name).c_str(), bitmap, quality), 1) << quality;
    return kestrin_test::ReadBytes(name);
  };
  std::vector<uint8_t> zero = encode(0), hundred = encode(100);
  // The two ends must differ, or the clamping checks below would hold even if quality were
  // ignored.
  EXPECT_NE(zero, hundred);
  EXPECT_EQ(encode(-5), zero);
  // NaN fails every ordered comparison, so a plain range check can let it through; here it has to
  // act as 0.
  EXPECT_EQ(encode(std::nanf("")), zero);
  EXPECT_EQ(encode(250), hundred);
  EXPECT_NE(encode(50), zero);
}

class StillEncode : public kestrin_test::ToolkitSuite {};

// 16383 is the largest side that WebP's 14-bit size fields can hold. Each side is tried at the
// limit and one past it while the other stays 1, so the bitmaps remain small and width and height
// are tested apart.
TEST_F(StillEncode, SidesFrom1To16383AreAccepted) {
  Exports e;
  ASSERT_TRUE(e.all());
  TestGdiplusSession session;
  TempDir dir;
  const std::u16string name = dir.WideFile("s.webp");
  WebPConfig config = Config(10);
  struct Case {
    int width, height;
    int32_t simple, advanced;
  } cases[] = {{16383, 1, 1, 1}, {1, 16383, 1, 1}, {16384, 1, -2, -2}, {1, 16384, -2, -2}};
  for (const Case& c : cases) {
    GpBitmap* bitmap = still_test::MakeBlankBitmap(c.width, c.height);
    ASSERT_NE(bitmap, nullptr);
    DisposeBitmap dispose(bitmap);
    EXPECT_EQ(e.lossless(name.c_str(), bitmap), c.simple) << c.width << "x" << c.height;
    EXPECT_EQ(e.lossy(name.c_str(), bitmap, 10), c.simple) << c.width << "x" << c.height;
    EXPECT_EQ(e.advanced(name.c_str(), bitmap, &config, 0, nullptr), c.advanced) << c.width << "x" << c.height;
  }
  // No bitmap: its size cannot be read.
  EXPECT_EQ(e.lossless(name.c_str(), nullptr), -2);
  EXPECT_EQ(e.lossy(name.c_str(), nullptr, 50), -2);
  EXPECT_EQ(e.advanced(name.c_str(), nullptr, &config, 0, nullptr), -2);
}

// The target's parent directories do not exist, and the bitmap and configuration are valid, so the
// file is the only thing that can fail. The simple exports answer -4 and the advanced one -8.
TEST_F(StillEncode, UnwritableFileIsReported) {
  Exports e;
  ASSERT_TRUE(e.all());
  TestGdiplusSession session;
  TempDir dir;
  GpBitmap* bitmap = still_test::MakeBitmap(still_test::PhotoLike(8, 8));
  ASSERT_NE(bitmap, nullptr);
  DisposeBitmap dispose(bitmap);
  const std::u16string name = dir.WideFile("missing/dir/x");
  WebPConfig config = Config(50);
  EXPECT_EQ(e.lossy(name.c_str(), bitmap, 50), -4);
  EXPECT_EQ(e.lossless(name.c_str(), bitmap), -4);
  EXPECT_EQ(e.advanced(name.c_str(), bitmap, &config, 0, nullptr), -8);
}

class AdvancedEncode : public kestrin_test::ToolkitSuite {};

// The advanced export appends ".webp" even to a name that already ends in it: "named.webp" becomes
// "named.webp.webp". Callers must pass the name without a suffix.
TEST_F(AdvancedEncode, FileNameAlwaysGetsTheSuffix) {
  Exports e;
  ASSERT_TRUE(e.all());
  TestGdiplusSession session;
  TempDir dir;
  GpBitmap* bitmap = still_test::MakeBitmap(still_test::PhotoLike(20, 10));
  ASSERT_NE(bitmap, nullptr);
  DisposeBitmap dispose(bitmap);
  WebPConfig config = Config(60);
  ASSERT_EQ(e.advanced(dir.WideFile("plain").c_str(), bitmap, &config, 0, nullptr), 1);
  EXPECT_TRUE(kestrin_test::PathExists(dir.File("plain.webp")));
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("plain")));
  ASSERT_EQ(e.advanced(dir.WideFile("named.webp").c_str(), bitmap, &config, 0, nullptr), 1);
  EXPECT_TRUE(kestrin_test::PathExists(dir.File("named.webp.webp")));
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("named.webp")));
  // A null name in file mode gives the same code as a file that cannot be written.
  EXPECT_EQ(e.advanced(nullptr, bitmap, &config, 0, nullptr), -8);
}

// The export writes `exact` into the caller's configuration, so the tests read the field after the
// call. With lossless on and near_lossless 0 it becomes 1; with near_lossless 60 it stays 0.
TEST_F(AdvancedEncode, PlainLosslessIsExactAlsoWhenTheCallFails) {
  Exports e;
  ASSERT_TRUE(e.all());
  TestGdiplusSession session;
  TempDir dir;
  // Colour under fully transparent pixels survives only with `exact`.
  Rgba image = still_test::PhotoLike(24, 16, 3, true);
  // The step of 16 bytes clears the alpha of every fourth pixel and leaves its colour bytes in
  // place.
  for (size_t i = 3; i < image.bytes.size(); i += 16) image.bytes[i] = 0;
  GpBitmap* bitmap = still_test::MakeBitmap(image);
  ASSERT_NE(bitmap, nullptr);
  DisposeBitmap dispose(bitmap);

  WebPConfig config = Config(75, true);
  // libwebp's default for this field is 100, so it has to be set to 0 to reach the plain lossless
  // case.
  config.near_lossless = 0;
  ASSERT_EQ(e.advanced(dir.WideFile("exact").c_str(), bitmap, &config, 0, nullptr), 1);
  EXPECT_EQ(config.exact, 1);
  EXPECT_EQ(still_test::DecodeFile(dir.File("exact.webp")).bytes, image.bytes);

  // Quality 101 is outside libwebp's range of 0 to 100. The call fails with -5, yet `exact` is
  // already changed and no file is left behind.
  WebPConfig invalid = Config(101, true);
  invalid.near_lossless = 0;
  EXPECT_EQ(e.advanced(dir.WideFile("bad").c_str(), bitmap, &invalid, 0, nullptr), -5);
  EXPECT_EQ(invalid.exact, 1);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("bad.webp")));

  WebPConfig nearLossless = Config(75, true);
  nearLossless.near_lossless = 60;
  ASSERT_EQ(e.advanced(dir.WideFile("near").c_str(), bitmap, &nearLossless, 0, nullptr), 1);
  EXPECT_EQ(nearLossless.exact, 0);
  EXPECT_EQ(e.advanced(dir.WideFile("none").c_str(), bitmap, nullptr, 0, nullptr), -5);
}

// Encodes the same bitmap twice with the same settings, to a file and then to memory, and expects
// identical bytes. The caller owns the memory result until it passes the record to WebP_FreeUp.
TEST_F(AdvancedEncode, MemoryModeHandsOverWhatFileModeWrites) {
  Exports e;
  ASSERT_TRUE(e.all());
  TestGdiplusSession session;
  TempDir dir;
  GpBitmap* bitmap = still_test::MakeBitmap(still_test::PhotoLike(50, 40, 4, true));
  ASSERT_NE(bitmap, nullptr);
  DisposeBitmap dispose(bitmap);
  for (bool lossless : {false, true}) {
    WebPConfig config = Config(70, lossless);
    ASSERT_EQ(e.advanced(dir.WideFile("file").c_str(), bitmap, &config, 0, nullptr), 1);
    std::vector<uint8_t> file = kestrin_test::ReadBytes(dir.File("file.webp"));

    WebPMemoryResult result = {nullptr, nullptr, nullptr, 0};
    ASSERT_EQ(e.advanced(dir.WideFile("memory").c_str(), bitmap, &config, 1, &result), 1);
    EXPECT_FALSE(kestrin_test::PathExists(dir.File("memory.webp")));
    EXPECT_NE(result.picture, nullptr);
    EXPECT_NE(result.writer, nullptr);
    // Must stop the test on null, because the bytes are read through this pointer below.
    ASSERT_NE(result.data, nullptr);
    EXPECT_EQ(result.dataSize, file.size());
    EXPECT_EQ(std::vector<uint8_t>(result.data, result.data + result.dataSize), file);
    // Released here; LeakSanitizer reports the bytes if they were not.
    EXPECT_EQ(e.freeUp(&result), 1);
    EXPECT_EQ(result.picture, nullptr);
    EXPECT_EQ(result.writer, nullptr);
  }
  // Memory mode without a record: nothing written, nothing kept.
  WebPConfig config = Config(70);
  EXPECT_EQ(e.advanced(dir.WideFile("orphan").c_str(), bitmap, &config, 1, nullptr), -7);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("orphan.webp")));
}

// Mixes calls that succeed with calls that fail early, since each way out of an export has to end
// the session it started.
TEST_F(StillEncode, EverySessionStartedIsEnded) {
  Exports e;
  ASSERT_TRUE(e.all());
  TempDir dir;
  TestGdiplusSession session;
  GpBitmap* bitmap = still_test::MakeBitmap(still_test::PhotoLike(10, 10));
  ASSERT_NE(bitmap, nullptr);
  GpBitmap* tooWide = still_test::MakeBlankBitmap(16384, 1);
  ASSERT_NE(tooWide, nullptr);
  WebPConfig good = Config(50), invalid = Config(101);
  WebPMemoryResult result{};
  EXPECT_EQ(e.lossy(dir.WideFile("a.webp").c_str(), bitmap, 50), 1);
  EXPECT_EQ(e.lossless(dir.WideFile("b.webp").c_str(), tooWide), -2);
  EXPECT_EQ(e.advanced(dir.WideFile("c").c_str(), bitmap, &invalid, 0, nullptr), -5);
  EXPECT_EQ(e.advanced(dir.WideFile("d").c_str(), tooWide, &good, 0, nullptr), -2);
  EXPECT_EQ(e.advanced(dir.WideFile("e").c_str(), bitmap, &good, 1, &result), 1);
  e.freeUp(&result);
  // Disposed by hand because a DisposeBitmap would run at the end of the scope, after the session
  // has ended.
  GdipDisposeImage(bitmap);
  GdipDisposeImage(tooWide);
  // The test's own session has to end first; if GDI+ still runs after that, one of the calls above
  // left a session open.
  session.End();
  EXPECT_FALSE(still_test::GdiplusRunning()) << "an export left its GDI+ session running";
}

}  // namespace
