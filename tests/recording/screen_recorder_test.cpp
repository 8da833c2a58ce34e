// The GDI screen recorders on the test screen: what they record, when, and
// with which cursor.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "anim_timeline.h"
#include "gdi/gdi.h"
#include "gdi/gdi_testing.h"
#include "kernel/clock.h"
#include "kestrin_recording.h"
#include "recording/screen_recorder.h"
#include "recording/tick_extender.h"
#include "recording_check.h"
#include "test_screen.h"
#include "test_support.h"

namespace {

using recording_check::Clock;
using recording_check::TimedFrame;

using Recorder = decltype(&WebP_CreateWebPCreateAnimFromScreenCapture);

std::vector<int32_t> percents;
int32_t KeepPercent(int32_t percent, int32_t) {
  percents.push_back(percent);
  return 1;
}

struct VariantCase {
  const char* name;
  const char* exportName;
  int tolerance;  // per channel: the 24-bit variant's frames go through YUV
};
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

class RecorderVariants : public kestrin_test::ToolkitSuite, public testing::WithParamInterface<VariantCase> {
 protected:
  Recorder recorder() { return reinterpret_cast<Recorder>(Export<void()>(GetParam().exportName)); }
};

// A window changing colour every 100 ms, recorded for 2 s at 10 fps: every
// frame is opaque and shows the colour of its own time, the frames start
// about 100 ms apart, and the last one lasts until the recording ended.
TEST_P(RecorderVariants, FramesShowWhatWasPaintedAtTheirTime) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient pointer(screen->name());
  kestrin_test::MovePointer(pointer, 1800, 1000);
  recording_check::ScheduledWindow window(screen->name(), 100, 100, 64, 48);
  kestrin_test::TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  percents.clear();
  const Clock::time_point base = Clock::now();
  window.Start(base);
  ASSERT_EQ(recorder()(100, 100, 64, 48, 2, 10, dir.WideFile("out.webp").c_str(), 0, 0, &config, &KeepPercent), 1);
  const std::vector<Clock::time_point> shown = window.Finish();

  const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir.File("out.webp"));
  ASSERT_TRUE(animation.ok);
  const std::vector<TimedFrame> frames = recording_check::TimedFrames(animation);
  ASSERT_GE(frames.size(), 10u);
  EXPECT_GE(percents.size(), 17u) << "one progress call before each capture";
  EXPECT_LE(percents.size(), 22u);
  int previousStart = -100;
  for (size_t i = 0; i < frames.size(); ++i) {
    const TimedFrame& f = frames[i];
    ASSERT_TRUE(recording_check::Opaque(f.rgba)) << "frame " << i;
    // The whole frame is the window, in one colour.
    const int tolerance = GetParam().tolerance;
    for (size_t p = 0; p < f.rgba.size(); p += 4)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(f.rgba[p + c], f.rgba[c], 2 * tolerance) << "frame " << i << " pixel " << p / 4;
    int distance = 0;
    const int colour = recording_check::NearestPaletteIndex(&f.rgba[(24 * 64 + 32) * 4], &distance);
    EXPECT_LE(distance, 3 * tolerance) << "frame " << i;
    // Captured just after its timestamp was read, which was after `base`
    // (by the recorder's set-up; the margin allows for a loaded machine).
    const Clock::time_point from = base + std::chrono::milliseconds(f.startMs - 5);
    const Clock::time_point to = base + std::chrono::milliseconds(f.startMs + 90);
    const Clock::time_point colourFrom = shown[static_cast<size_t>(colour)];
    const Clock::time_point colourTo =
        static_cast<size_t>(colour) + 1 < shown.size() ? shown[static_cast<size_t>(colour) + 1] : Clock::time_point::max();
    EXPECT_TRUE(colourFrom <= to && colourTo >= from)
        << "frame " << i << " at " << f.startMs << " ms shows colour " << colour;
    // Never closer than the interval; later by a scheduling delay at most
    // (generous: a loaded machine), or by a whole interval where two equal
    // frames were merged.
    const int gap = f.startMs - previousStart;
    EXPECT_GE(gap, 90) << "frame " << i;
    EXPECT_LE(gap, 400) << "frame " << i;
    previousStart = f.startMs;
  }
  EXPECT_EQ(frames.front().startMs, 0);
  EXPECT_GT(frames.back().durationMs, 0) << "the last frame is shown until the recording ended";
  const int total = frames.back().startMs + frames.back().durationMs;
  EXPECT_GT(total, 2000);
  EXPECT_LT(total, 2600);
  // Percent of the time elapsed, before each capture.
  EXPECT_LE(percents.front(), 5);
  EXPECT_GE(percents.back(), 90);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_LE(percents.back(), 100);
}

// A rectangle half past the screen's corner: that part is black, and opaque.
TEST_P(RecorderVariants, WhatIsOffTheScreenIsBlack) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::MovePointer(client, 100, 100);
  kestrin_test::TestWindow window(client, 1880, 1040, 40, 40, 0xAA55FF);
  kestrin_test::TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  ASSERT_EQ(recorder()(1900, 1060, 40, 40, 1, 4, dir.WideFile("edge.webp").c_str(), 1, 0, &config, nullptr), 1);
  const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir.File("edge.webp"));
  ASSERT_TRUE(animation.ok);
  ASSERT_FALSE(animation.frames.empty());
  const std::vector<uint8_t>& rgba = animation.frames.front().rgba;
  const int tolerance = GetParam().tolerance;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint8_t* p = &rgba[(y * 40 + x) * 4];
      ASSERT_EQ(p[3], 255) << x << "," << y;
      // Through YUV the colours run into each other along the edge.
      if (tolerance > 0 && (std::abs(x - 20) <= 2 || std::abs(y - 20) <= 2)) continue;
      const uint32_t want = (x < 20 && y < 20) ? 0xAA55FFu : 0u;
      ASSERT_NEAR(p[0], static_cast<int>(want >> 16), tolerance) << x << "," << y;
      ASSERT_NEAR(p[1], static_cast<int>(want >> 8 & 0xFF), tolerance) << x << "," << y;
      ASSERT_NEAR(p[2], static_cast<int>(want & 0xFF), tolerance) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exports, RecorderVariants,
    testing::Values(VariantCase{"bits32", "WebP_CreateWebPCreateAnimFromScreenCapture", 0},
                    VariantCase{"xp24", "WebP_CreateWebPCreateAnimFromScreenCaptureXP", 6}),
    [](const testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

// The cursor: its image with the hot spot on the pointer, relative to the
// rectangle, clipped at the rectangle's edges, and nothing when it is hidden
// or not asked for.
struct CursorCase {
  const char* name;
  int pointerX, pointerY;  // on the screen
  bool hidden;
  bool asked;
};
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class RecordedCursor : public kestrin_test::ToolkitSuite, public testing::WithParamInterface<CursorCase> {};

TEST_P(RecordedCursor, IsDrawnWithItsHotSpotOnThePointer) {
  const CursorCase& c = GetParam();
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 400, 400, 100, 100, 0x808080);
  const kestrin_test::KnownCursor& cursor = kestrin_test::SampleCursorShape();
  kestrin_test::TestCursor shape(client, cursor, /*blank=*/c.hidden);
  shape.DefineOn(window.id());
  kestrin_test::MovePointer(client, c.pointerX, c.pointerY);
  kestrin_test::TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  auto* record = KESTRIN_EXPORT(WebP_CreateWebPCreateAnimFromScreenCapture);
  ASSERT_NE(record, nullptr);
  // The rectangle (420, 420, 60, 40).
  ASSERT_EQ(record(420, 420, 60, 40, 1, 2, dir.WideFile("cursor.webp").c_str(), c.asked ? 1 : 0, 0, &config, nullptr),
            1);
  const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir.File("cursor.webp"));
  ASSERT_TRUE(animation.ok);
  ASSERT_FALSE(animation.frames.empty());
  const std::vector<uint8_t>& rgba = animation.frames.front().rgba;
  const int left = c.pointerX - cursor.xHotspot - 420, top = c.pointerY - cursor.yHotspot - 420;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      uint32_t want = 0x808080;
      const int u = x - left, v = y - top;
      if (c.asked && !c.hidden && u >= 0 && u < cursor.width && v >= 0 && v < cursor.height)
        want = cursor.RgbAt(u, v, want);
      const uint8_t* p = &rgba[(y * 60 + x) * 4];
      ASSERT_EQ(static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]), want) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, RecordedCursor,
    testing::Values(CursorCase{"inside", 440, 430, false, true},
                    CursorCase{"clipped_top_left", 421, 421, false, true},
                    CursorCase{"clipped_bottom_right", 477, 458, false, true},
                    CursorCase{"hidden", 440, 430, true, true}, CursorCase{"not_asked", 440, 430, false, false}),
    [](const testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

// The XP variant across a wrap of the 32-bit tick count, reached through the
// extender's test source: 300 ms into the recording the count passes 2^32.
uint32_t wrapOffset = 0;
uint32_t WrappingTicks() { return GetTickCount() + wrapOffset; }

kestrin::ScreenRecording SmallRecording(const std::u16string& path, WebPConfig* config) {
  return {0, 0, 16, 16, 1, 10, path.c_str(), false, 0, config, nullptr};
}

void ExpectIncreasingOverOneSecond(const std::string& path) {
  const kestrin_test::Animation animation = kestrin_test::DecodeWebP(path);
  ASSERT_TRUE(animation.ok);
  int total = 0;
  for (const kestrin_test::Frame& f : animation.frames) {
    EXPECT_GE(f.durationMs, 0);
    total += f.durationMs;
  }
  EXPECT_GT(total, 1000);
  EXPECT_LT(total, 1500);
}

TEST(XpRecorder, KeepsIncreasingTimestampsAcrossATickWrap) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  // Colours changing all the time, so that no frame is merged into another.
  recording_check::ScheduledWindow window(screen->name(), 0, 0, 16, 16);
  window.Start(Clock::now());
  wrapOffset = 0u - GetTickCount() - 300u;
  kestrin::SetExtendedTickSource(&WrappingTicks);
  kestrin_test::TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  const std::u16string path = dir.WideFile("wrap.webp");
  kestrin::ScreenRecording recording = SmallRecording(path, &config);
  const auto result =
      kestrin::RecordScreen(recording, kestrin::kScreenRecorderXP, kestrin::EncoderDesign::EncoderThread);
  kestrin::SetExtendedTickSource(nullptr);
  ASSERT_EQ(result, kestrin::ScreenRecordResult::Written);
  ExpectIncreasingOverOneSecond(dir.File("wrap.webp"));
}

TEST(XpRecorder, TwoRecordingsOnTwoThreadsEachSeeAnIncreasingClock) {
  KESTRIN_REQUIRE_SCREEN(screen);
  recording_check::ScheduledWindow window(screen->name(), 0, 0, 16, 16);
  window.Start(Clock::now());
  wrapOffset = 0u - GetTickCount() - 500u;
  kestrin::SetExtendedTickSource(&WrappingTicks);
  kestrin_test::TempDir dir;
  WebPConfig configs[2] = {kestrin_test::LosslessExactConfig(), kestrin_test::LosslessExactConfig()};
  const std::u16string paths[2] = {dir.WideFile("a.webp"), dir.WideFile("b.webp")};
  kestrin::ScreenRecordResult results[2];
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      results[i] = kestrin::RecordScreen(SmallRecording(paths[i], &configs[i]), kestrin::kScreenRecorderXP,
                                         kestrin::EncoderDesign::EncoderThread);
    });
  for (std::thread& t : threads) t.join();
  kestrin::SetExtendedTickSource(nullptr);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(results[i], kestrin::ScreenRecordResult::Written);
    ExpectIncreasingOverOneSecond(dir.File(i ? "b.webp" : "a.webp"));
  }
}

// Everything a recording made is released: DCs, the section, the cursor's
// copies (on the caller's thread here; the exports' encoder thread elsewhere).
TEST(RecorderObjects, AreAllReleased) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::MovePointer(client, 8, 8);
  // The process's shared objects (the stock bitmap, the shared cursor) first.
  CURSORINFO cursor{};
  cursor.cbSize = sizeof(cursor);
  GetCursorInfo(&cursor);
  DeleteDC(CreateCompatibleDC(nullptr));
  const size_t before = platform_gdi::LiveGdiObjectCount();
  kestrin_test::TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  const std::u16string path = dir.WideFile("objects.webp");
  kestrin::ScreenRecording recording = SmallRecording(path, &config);
  recording.captureCursor = true;
  EXPECT_EQ(kestrin::RecordScreen(recording, kestrin::kScreenRecorder32, kestrin::EncoderDesign::CallerThread),
            kestrin::ScreenRecordResult::Written);
  EXPECT_EQ(platform_gdi::LiveGdiObjectCount(), before);
}

}  // namespace

namespace {

// On a one-core affinity mask the recorder encodes on one worker, and still
// records what was shown: palette colours, in their order.
TEST(ChangedAreaRecorder, OnOneCoreItRecordsWithOneWorker) {
  KESTRIN_REQUIRE_SCREEN(screen);
  recording_check::ScheduledWindow window(screen->name(), 100, 100, 64, 48);  // its painter keeps every core
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  kestrin_test::TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  const std::u16string path = dir.WideFile("one.webp");
  const kestrin::ScreenRecording recording = {100, 100, 64, 48, 2, 10, path.c_str(), false, 0, &config, nullptr};
  kestrin::RecordingCounts counts;
  window.Start(Clock::now());
  const auto result =
      kestrin::RecordScreen(recording, kestrin::kScreenRecorder32, kestrin::EncoderDesign::ChangedAreas, &counts);
  sched_setaffinity(0, sizeof(saved), &saved);
  ASSERT_EQ(result, kestrin::ScreenRecordResult::Written);
  EXPECT_EQ(counts.workers, 1u);
  const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir.File("one.webp"));
  ASSERT_TRUE(animation.ok);
  ASSERT_GE(animation.frames.size(), 5u);
  int previous = -1;
  for (size_t i = 0; i < animation.frames.size(); ++i) {
    int distance = 0;
    const int colour = recording_check::NearestPaletteIndex(animation.frames[i].rgba.data(), &distance);
    EXPECT_EQ(distance, 0) << "frame " << i;
    EXPECT_GT(colour, previous) << "frame " << i;
    previous = colour;
  }
}

}  // namespace
