// What the player shows in a window of the test's own, read back with
// XGetImage: frames in order at their due times, opaque ones pixel-exact and
// the others over white; the draw sizes; a full-HD animation of many frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "anim_fixtures.h"
#include "anim_read/anim_frame_set.h"
#include "kestrin_anim_read.h"
#include "player_support.h"
#include "test_screen.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;
using player_test::CallbackLog;
using player_test::Clock;

constexpr uint32_t kBackground = 0x204060;

void* HandleOf(kestrin_test::XWindow window) { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }

class PlayerDrawing : public kestrin_test::ToolkitSuite {
 protected:
  void SetUp() override { CallbackLog::Reset(); }
  static PlayerHandle* Play(const std::u16string& file, kestrin_test::XWindow window, int32_t width, int32_t height) {
    return KESTRIN_EXPORT(WebP_PlayAnimFile)(file.c_str(), HandleOf(window), width, height, &CallbackLog::Callback);
  }
  static int32_t Stop(PlayerHandle* handle) { return KESTRIN_EXPORT(WebP_StopAnimFile)(handle); }
};

std::vector<uint32_t> RgbOf(const anim_fixtures::Image& image) {
  std::vector<uint32_t> rgb(image.rgba.size() / 4);
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = image.rgba[i * 4] << 16 | image.rgba[i * 4 + 1] << 8 | image.rgba[i * 4 + 2];
  return rgb;
}

// Frames whose canvases have fully transparent, partly transparent and
// opaque pixels, the first pixel among the transparent ones.
player_test::Animation TransparentAnimation(uint32_t width, uint32_t height, const std::vector<int>& durations) {
  player_test::Animation animation;
  animation.durations = durations;
  for (size_t i = 0; i < durations.size(); ++i)
    animation.frames.push_back(anim_fixtures::PatternFrame(width, height, static_cast<int>(i)));
  return animation;
}

struct DueTimeCase {
  const char* name;
  bool transparent;
  friend void PrintTo(const DueTimeCase& c, std::ostream* out) { *out << c.name; }
};

class FramesAtTheirDueTimes : public PlayerDrawing, public testing::WithParamInterface<DueTimeCase> {};

TEST_P(FramesAtTheirDueTimes, AppearInOrderAsDecoded) {
  KESTRIN_REQUIRE_SCREEN(screen);
  KESTRIN_REQUIRE_PROGRAM("img2webp");
  constexpr uint32_t kWidth = 48, kHeight = 32;
  const std::vector<int> durations = {400, 300, 500, 300};
  const player_test::Animation animation = GetParam().transparent
                                               ? TransparentAnimation(kWidth, kHeight, durations)
                                               : player_test::NoiseAnimation(kWidth, kHeight, durations);
  TempDir dir;
  const std::string path = dir.File("anim.webp");
  ASSERT_TRUE(anim_fixtures::MakeWithImg2webp(dir.path(), path, animation.frames, durations, 0));
  anim_fixtures::Reference decoded;
  ASSERT_TRUE(anim_fixtures::DecodeReference(path, decoded));
  ASSERT_EQ(decoded.canvases.size(), durations.size());

  // What the window must show: the background, then each frame as decoded.
  std::vector<std::vector<uint32_t>> images = {std::vector<uint32_t>(kWidth * kHeight, kBackground)};
  for (size_t i = 0; i < decoded.canvases.size(); ++i) {
    const std::vector<uint32_t> shown = player_test::OverWhite(decoded.canvases[i]);
    const std::vector<uint32_t> source = RgbOf(animation.frames[i]);
    for (size_t p = 0; p < shown.size(); ++p) {
      const uint8_t alpha = animation.frames[i].rgba[p * 4 + 3];
      if (alpha == 255) {
        ASSERT_EQ(shown[p], source[p]) << "an opaque pixel changed: frame " << i << " pixel " << p;
      } else if (alpha == 0) {
        ASSERT_EQ(shown[p], 0xFFFFFFu) << "frame " << i << " pixel " << p;
      }
    }
    images.push_back(shown);
  }

  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 100, 100, 64, 48, kBackground);
  const std::u16string file = kestrin_test::Wide(path);
  player_test::ShownFrames watch(screen->name(), window.id(), kWidth, kHeight, images);
  PlayerHandle* handle = Play(file, window.id(), 0, 0);
  ASSERT_NE(handle, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(3300));  // two passes and some
  EXPECT_EQ(Stop(handle), 1);
  watch.Stop();

  // Every read showed a known image; after the background, the frames in
  // order, pass after pass, each when the frames before it had had their time.
  const std::vector<player_test::ShownFrames::Change>& changes = watch.changes();
  ASSERT_GE(changes.size(), 8u) << "fewer than 1.75 passes seen";
  EXPECT_EQ(changes[0].image, 0);
  int elapsedMs = 0;
  for (size_t i = 1; i < changes.size(); ++i) {
    const int frame = static_cast<int>((i - 1) % durations.size());
    ASSERT_EQ(changes[i].image, frame + 1) << "change " << i;
    const auto offset = std::chrono::duration_cast<std::chrono::milliseconds>(changes[i].when - changes[1].when);
    // Early would be a wrong timeline; late, within a loaded machine's margin.
    EXPECT_GE(offset.count(), elapsedMs - 40) << "frame " << frame << " of change " << i;
    EXPECT_LE(offset.count(), elapsedMs + 250) << "frame " << frame << " of change " << i;
    elapsedMs += durations[static_cast<size_t>(frame)];
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, FramesAtTheirDueTimes,
                         testing::Values(DueTimeCase{"opaque", false}, DueTimeCase{"transparent", true}),
                         [](const testing::TestParamInfo<DueTimeCase>& info) { return info.param.name; });

// A canvas of 10 x 10 blocks, each of one colour; with transparency, one
// block is fully transparent and a row of blocks half so, after opaque rows.
player_test::Animation BlockAnimation(bool transparent) {
  constexpr uint32_t kWidth = 100, kHeight = 50;
  const std::vector<uint32_t> colours = kestrin_test::NoisePixels(50, 5);
  anim_fixtures::Image image{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight * 4)};
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t bx = x / 10, by = y / 10, colour = colours[by * 10 + bx];
      uint8_t* p = &image.rgba[(y * kWidth + x) * 4];
      p[0] = static_cast<uint8_t>(colour >> 16);
      p[1] = static_cast<uint8_t>(colour >> 8);
      p[2] = static_cast<uint8_t>(colour);
      p[3] = !transparent ? 255 : (bx == 3 && by == 2) ? 0 : by == 4 ? 100 : 255;
    }
  return player_test::Animation{{image, image}, {300, 300}};
}

struct DrawSizeCase {
  const char* name;
  bool transparent;
  int32_t drawWidth, drawHeight;
  int shownWidth, shownHeight;  // the rectangle the frame covers, from (0, 0)
  friend void PrintTo(const DrawSizeCase& c, std::ostream* out) { *out << c.name; }
};

class DrawSizes : public PlayerDrawing, public testing::WithParamInterface<DrawSizeCase> {};

TEST_P(DrawSizes, CoverTheirRectangle) {
  KESTRIN_REQUIRE_SCREEN(screen);
  const DrawSizeCase& c = GetParam();
  const player_test::Animation animation = BlockAnimation(c.transparent);
  TempDir dir;
  ASSERT_TRUE(player_test::WriteWithMux(dir.File("blocks.webp"), animation));
  const std::vector<uint32_t> canvas = player_test::OverWhite(animation.frames[0].rgba);

  kestrin_test::XClient client(screen->name());
  constexpr int kWindowWidth = 240, kWindowHeight = 120;
  kestrin_test::TestWindow window(client, 100, 100, kWindowWidth, kWindowHeight, kBackground);
  const std::u16string file = dir.WideFile("blocks.webp");
  PlayerHandle* handle = Play(file, window.id(), c.drawWidth, c.drawHeight);
  ASSERT_NE(handle, nullptr);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  std::vector<uint32_t> shown;
  do {
    shown = kestrin_test::ReadPixels(client, window.id(), 0, 0, kWindowWidth, kWindowHeight);
  } while (!shown.empty() && shown[0] == kBackground && Clock::now() < deadline);
  EXPECT_EQ(Stop(handle), 1);
  ASSERT_EQ(shown.size(), static_cast<size_t>(kWindowWidth * kWindowHeight));
  // The sizes scale by whole factors, so every shown pixel has one source pixel.
  for (int y = 0; y < kWindowHeight; ++y)
    for (int x = 0; x < kWindowWidth; ++x) {
      const uint32_t expected = x < c.shownWidth && y < c.shownHeight
                                    ? canvas[(y * 50 / c.shownHeight) * 100 + x * 100 / c.shownWidth]
                                    : kBackground;
      ASSERT_EQ(shown[static_cast<size_t>(y * kWindowWidth + x)], expected) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DrawSizes,
    testing::Values(DrawSizeCase{"opaque_0x0", false, 0, 0, 100, 50},
                    DrawSizeCase{"opaque_200x0", false, 200, 0, 100, 50},
                    DrawSizeCase{"opaque_200x100", false, 200, 100, 200, 100},
                    DrawSizeCase{"transparent_0x0", true, 0, 0, 100, 50},
                    DrawSizeCase{"transparent_200x0", true, 200, 0, 200, 50},
                    DrawSizeCase{"transparent_200x100", true, 200, 100, 200, 100}),
    [](const testing::TestParamInfo<DrawSizeCase>& info) { return info.param.name; });

// Pixel memory for every frame of a 1920 x 1080 animation of 300 frames would
// be 2.4 GB; the player keeps only the frames' durations and plays it.
TEST_F(PlayerDrawing, AFullHdAnimationOfThreeHundredFramesPlays) {
  KESTRIN_REQUIRE_SCREEN(screen);
  constexpr uint32_t kCanvasWidth = 1920, kCanvasHeight = 1080, kFrames = 300;
  constexpr int kOffset = 200;
  const player_test::Animation patches = player_test::NoiseAnimation(64, 64, std::vector<int>(kFrames, 40));
  TempDir dir;
  const std::vector<uint8_t> bytes =
      anim_fixtures::MakeWithMux(patches.frames, patches.durations, kCanvasWidth, kCanvasHeight, kOffset);
  ASSERT_FALSE(bytes.empty());
  kestrin_test::WriteBytes(dir.File("hd.webp"), bytes);

  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 0, 0, kCanvasWidth, kCanvasHeight, kBackground);
  const std::u16string file = dir.WideFile("hd.webp");
  PlayerHandle* handle = Play(file, window.id(), 0, 0);
  ASSERT_NE(handle, nullptr) << "the start failed";
  EXPECT_TRUE(CallbackLog::WaitForCount(3, 30000));
  const std::vector<uint32_t> patch = kestrin_test::ReadPixels(client, window.id(), kOffset, kOffset, 64, 64);
  const std::vector<uint32_t> elsewhere = kestrin_test::ReadPixels(client, window.id(), 1000, 700, 8, 8);
  EXPECT_EQ(Stop(handle), 1);
  bool aFrame = false;
  for (const anim_fixtures::Image& frame : patches.frames) aFrame = aFrame || patch == RgbOf(frame);
  EXPECT_TRUE(aFrame) << "the patch shows no frame";
  // The rest of the canvas is transparent: white.
  EXPECT_EQ(elsewhere, std::vector<uint32_t>(64, 0xFFFFFFu));
}

// The player's frame list: durations without pixels, one small allocation
// whatever the canvas (pixels for all these frames would be 107 TB).
TEST(PlayerFrameList, HoldsDurationsWithoutPixels) {
  kestrin::AnimFrameSetOwner owner;
  kestrin::AnimFrameSet& set = owner.set();
  set.canvasWidth = 16383;
  set.canvasHeight = 16383;
  ASSERT_TRUE(kestrin::AllocateFrameDurations(set, 100000));
  EXPECT_EQ(set.frameCount, 100000u);
  EXPECT_EQ(set.pixelBlock, nullptr);
  for (uint32_t i = 0; i < 100000; i += 9999) {
    EXPECT_EQ(set.frames[i].pixels, nullptr);
    EXPECT_EQ(set.frames[i].durationMs, 0);
  }
  const kestrin::AnimFrame* entries = set.frames;
  EXPECT_FALSE(kestrin::AllocateFrameDurations(set, 0));
  EXPECT_EQ(set.frames, entries) << "a refused count leaves the set as it was";
  EXPECT_EQ(set.frameCount, 100000u);
}

}  // namespace
