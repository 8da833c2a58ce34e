// Saves read a bitmap's own pixels without the library lock: other threads
// may save, read, change, dispose or end the session meanwhile, and every file
// written is one whole image.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "gdiplus_test_util.h"
#include "png_builder.h"
#include "test_support.h"

namespace {

using gdiplus_test::Pixels;

Pixels Solid(int width, int height, uint32_t bgra) {
  Pixels p{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (size_t i = 0; i < p.bgra.size(); i += 4) std::memcpy(&p.bgra[i], &bgra, 4);
  return p;
}

// The PNG's pixels are all of one colour (R, G, B, A as libpng gives them).
bool Uniform(const std::vector<uint8_t>& png) {
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rgba = kestrin_test::png::DecodePngRgba(png, &width, &height);
  if (rgba.empty()) return false;
  for (size_t i = 4; i < rgba.size(); ++i)
    if (rgba[i] != rgba[i % 4]) return false;
  return true;
}

TEST(SaveThreads, SavesOfOneBitmapAtOnceWriteTheSameFile) {
  gdiplus_test::Session session;
  ASSERT_TRUE(session.ok());
  kestrin_test::TempDir dir;
  GpBitmap* bitmap = gdiplus_test::MakeBitmap(gdiplus_test::Gradient(301, 157, true));
  ASSERT_NE(bitmap, nullptr);
  CLSID png;
  ASSERT_TRUE(gdiplus_test::EncoderClsid(u"image/png", png));
  ASSERT_EQ(GdipSaveImageToFile(bitmap, dir.WideFile("one.png").c_str(), &png, nullptr), Ok);
  std::vector<std::thread> savers;
  std::atomic<int> failed{0};
  for (int t = 0; t < 4; ++t)
    savers.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i)
        if (GdipSaveImageToFile(bitmap, dir.WideFile("t" + std::to_string(t) + "_" + std::to_string(i) + ".png").c_str(),
                                &png, nullptr) != Ok)
          ++failed;
    });
  for (std::thread& saver : savers) saver.join();
  EXPECT_EQ(failed.load(), 0);
  const std::vector<uint8_t> one = kestrin_test::ReadBytes(dir.File("one.png"));
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(kestrin_test::ReadBytes(dir.File("t" + std::to_string(t) + "_" + std::to_string(i) + ".png")), one);
  GdipDisposeImage(bitmap);
}

// A writer that repaints the whole bitmap through a write lock and SetPixel
// while saves run: a save that reads the pixels in place is never written
// into meanwhile (the writes are refused), so no file is torn. The painter
// tries all the time, during the saves too; after each save the test waits
// until it has tried once more (events, not time: a loaded machine may not
// run it for a while), so it has painted between every two saves.
TEST(SaveThreads, WritesDuringASaveAreRefusedNotTorn) {
  gdiplus_test::Session session;
  ASSERT_TRUE(session.ok());
  kestrin_test::TempDir dir;
  const int width = 400, height = 300;
  GpBitmap* bitmap = gdiplus_test::MakeBitmap(Solid(width, height, 0xFF102030u));
  ASSERT_NE(bitmap, nullptr);
  CLSID png;
  ASSERT_TRUE(gdiplus_test::EncoderClsid(u"image/png", png));
  constexpr uint32_t kSaves = 40;
  std::atomic<bool> saving{true};
  std::atomic<uint32_t> savesDone{0}, triedAfterSave{0};
  std::atomic<int> painted{0};
  std::thread painter([&] {
    for (uint32_t n = 0; saving; ++n) {
      const uint32_t after = savesDone.load();
      const uint32_t colour = 0xFF000000u | ((n * 0x010203u) & 0xFFFFFFu);  // opaque, as the 24-bit lock makes it
      GpRect rect{0, 0, width, height};
      BitmapData data{};
      // In another format than the bitmap's: the lock's own rows, written into
      // the bitmap at the unlock, all at once under the library lock.
      if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeWrite, PixelFormat24bppRGB, &data) == Ok) {
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            std::memcpy(static_cast<uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride + x * 3, &colour, 3);
        GdipBitmapUnlockBits(bitmap, &data);
        ++painted;
        // The colour the pixel has now: a write all the same, which no
        // in-place save may meet (ThreadSanitizer checks).
        GdipBitmapSetPixel(bitmap, 7, 7, colour);
      }
      triedAfterSave.store(after);
    }
  });
  std::vector<std::string> files;
  for (uint32_t i = 0; i < kSaves; ++i) {
    files.push_back(dir.File(std::to_string(i) + ".png"));
    const GpStatus saved = GdipSaveImageToFile(bitmap, kestrin_test::Wide(files.back()).c_str(), &png, nullptr);
    savesDone.store(i + 1);
    EXPECT_EQ(saved, Ok);
    while (triedAfterSave.load() < i + 1) std::this_thread::yield();
  }
  saving = false;
  painter.join();
  // Each try that began after a save ended, before the next began, painted.
  EXPECT_GE(painted.load(), static_cast<int>(kSaves));
  for (const std::string& file : files) EXPECT_TRUE(Uniform(kestrin_test::ReadBytes(file))) << file;
  GdipDisposeImage(bitmap);
}

// The bitmap disposed, or the last session ended, while a save reads it.
TEST(SaveThreads, DisposeAndShutdownDuringASaveLeaveItWhole) {
  kestrin_test::TempDir dir;
  CLSID png;
  {
    gdiplus_test::Session probe;
    ASSERT_TRUE(gdiplus_test::EncoderClsid(u"image/png", png));
  }
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    GdiplusStartupInput input = {1, nullptr, FALSE, FALSE};
    ULONG_PTR token = 0;
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    GpBitmap* bitmap = gdiplus_test::MakeBitmap(Solid(1200, 900, 0xFF405060u));
    ASSERT_NE(bitmap, nullptr);
    const std::string file = dir.File(std::to_string(round) + ".png");
    std::thread saver([&] { GdipSaveImageToFile(bitmap, kestrin_test::Wide(file).c_str(), &png, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
    if (round % 2) GdipDisposeImage(bitmap);
    GdiplusShutdown(token);
    saver.join();
    // Written whole or not at all.
    if (kestrin_test::PathExists(file)) {
      EXPECT_TRUE(Uniform(kestrin_test::ReadBytes(file)));
    }
  }
}

}  // namespace
