// Exports that start GDI+ sessions, run on several threads at once: each
// ends the session it started, so none ends another's and none is left
// running afterwards.
#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "anim_timeline.h"
#include "gdiplus_support.h"
#include "kestrin.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;

// Eight threads of six rounds leave 48 animations and 48 stills to check.
constexpr int kThreads = 8;
constexpr int kRounds = 6;

// A small still WebP of 24 x 16 opaque pixels.
std::vector<uint8_t> StillWebP() {
  std::vector<uint8_t> rgba(24 * 16 * 4);
  // Every fourth byte is alpha and stays 255; the others wrap at 256, so i = 40 gives 280 - 256 =
  // 24.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7);
  uint8_t* encoded = nullptr;
  // libwebp allocates the output, so it is copied and then given back with WebPFree. A failed
  // encode has size 0 and yields an empty vector, which the test rejects.
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), 24, 16, 24 * 4, &encoded);
  std::vector<uint8_t> bytes(encoded, encoded + size);
  WebPFree(encoded);
  return bytes;
}

TEST(SessionThreads, ConvertingAndEncodingOnEightThreadsEndsEverySession) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  auto* convertGif = kestrin_test::ToolkitExport<decltype(WebP_ConvertGIF2WebP)>("WebP_ConvertGIF2WebP");
  auto* createBitmap = kestrin_test::ToolkitExport<decltype(WebP_BitmapCreateGDIp)>("WebP_BitmapCreateGDIp");
  auto* encodeLossy =
      kestrin_test::ToolkitExport<decltype(WebP_CreateWebPLossySimpleFromBitmap)>("WebP_CreateWebPLossySimpleFromBitmap");
  ASSERT_TRUE(convertGif && createBitmap && encodeLossy);
  TempDir dir;
  const std::string gif = dir.File("clip.gif");
  ASSERT_TRUE(kestrin_test::Run("/usr/bin/convert -size 24x16 -delay 10 xc:red xc:lime xc:blue -loop 0 '" + gif + "'"));
  const std::vector<uint8_t> still = StillWebP();
  ASSERT_FALSE(still.empty());

  // Threads only count their failures here; the total is checked after all have been joined.
  std::atomic<int> failures{0};
  {
    // The bitmaps WebP_BitmapCreateGDIp hands out live in the caller's session.
    kestrin_test::GdiplusSession caller;
    ASSERT_TRUE(caller.ok());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop changes it while earlier threads run. Everything
      // else is shared by reference and outlives the join.
      threads.emplace_back([&, t] {
        WebPConfig config;
        WebPConfigInit(&config);
        for (int round = 0; round < kRounds; ++round) {
          // Thread 3 in round 5 writes "anim3_5.webp" and "still3_5.webp", so no two calls share
          // an output file.
          const std::string name = std::to_string(t) + "_" + std::to_string(round);
          if (convertGif(kestrin_test::Wide(gif).c_str(), dir.WideFile("anim" + name + ".webp").c_str(), 0, &config,
                         nullptr) != 1)
            ++failures;
          void* bitmap = createBitmap(still.data(), still.size(), 0, 0, 0, 0, nullptr);
          if (!bitmap) {
            ++failures;
            // Without a bitmap there is nothing to encode or dispose, so the round ends with one
            // failure counted for it.
            continue;
          }
          if (encodeLossy(dir.WideFile("still" + name + ".webp").c_str(), static_cast<GpImage*>(bitmap), 75.0f) != 1)
            ++failures;
          if (GdipDisposeImage(static_cast<GpImage*>(bitmap)) != Ok) ++failures;
        }
      });
    }
    // Joining has to come before the block ends: the bitmaps need the caller's session, and
    // destroying an unjoined thread would terminate the process.
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  // Checked outside the block, since the caller's own session would otherwise count as running.
  EXPECT_FALSE(kestrin_test::GdiplusRunning()) << "a session started by an export is still running";

  for (int t = 0; t < kThreads; ++t) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string name = std::to_string(t) + "_" + std::to_string(round);
      // One frame each for red, lime and blue.
      EXPECT_EQ(kestrin_test::DecodeWebP(dir.File("anim" + name + ".webp")).frames.size(), 3u) << name;
      const std::vector<uint8_t> bytes = kestrin_test::ReadBytes(dir.File("still" + name + ".webp"));
      int width = 0, height = 0;
      EXPECT_TRUE(WebPGetInfo(bytes.data(), bytes.size(), &width, &height) && width == 24 && height == 16) << name;
    }
  }
}

}  // namespace
