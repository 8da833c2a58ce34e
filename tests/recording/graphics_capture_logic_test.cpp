// The graphics-capture recorder's own rules, without a screen: key-frame
// limits, the statistics lines, and recordings through a capture library of
// the test's own (what is taken, copied, released and cleaned up, and when).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "anim_timeline.h"
#include "fake_capture.h"
#include "kernel/clock.h"
#include "recording_check.h"
#include "recording/capture_statistics.h"
#include "recording/frame_encode_hook.h"
#include "recording/graphics_capture_recorder.h"
#include "scrivel.h"
#include "test_support.h"

namespace kestrin {
void PrintTo(EncoderDesign design, std::ostream* os) {
  *os << (design == EncoderDesign::CallerThread    ? "caller thread"
          : design == EncoderDesign::EncoderThread ? "encoder thread"
                                                   : "changed areas");
}
}  // namespace kestrin

namespace {

using kestrin::CaptureRecordResult;
using kestrin::EncoderDesign;

// The binding's entries have the capture library's own prototypes.
#define SAME_AS_LIBRARY(name) \
  static_assert(std::is_same_v<decltype(kestrin::CaptureBinding::name), decltype(&::name)>, #name);
SAME_AS_LIBRARY(CleanupCapture)
SAME_AS_LIBRARY(GetBufferInfo)
SAME_AS_LIBRARY(GetCapturedFrame)
SAME_AS_LIBRARY(GetCapturedFramePtr)
SAME_AS_LIBRARY(GetCaptureMode)
SAME_AS_LIBRARY(GetCaptureMonitorInfo)
SAME_AS_LIBRARY(GetLastFrameTiming)
SAME_AS_LIBRARY(GetMonitorCount)
SAME_AS_LIBRARY(InitCapture)
SAME_AS_LIBRARY(InitMonitorRegionCapture)
SAME_AS_LIBRARY(InitRegionCapture)
SAME_AS_LIBRARY(ReleaseCapturedFrame)
SAME_AS_LIBRARY(SetCursorCapture)
SAME_AS_LIBRARY(SetPixelFormatInt)
#undef SAME_AS_LIBRARY

TEST(KeyFrameLimits, FollowTheFrameRateAndTheLength) {
  struct Case {
    int seconds, fps, kmin, kmax;
  };
  const Case cases[] = {
      {5, 10, 4, 7},        // f 0.5: v 5
      {200, 100, 320, 500}, // f 4: v 400, under the cap of 1000
      {30, 30, 24, 38},     // the demo's
      {5, 1, 1, 2},         // v 0.5: kmin raised to 1, kmax above it
      {31, 1, 1, 3},        // f 2: v 2, kmin floor(1.6), kmax ceil(2.5)
      {5, 2000, 800, 1250}, // f 0.5: v 1000, cap 20000
      {121, 65535, 209712, 327675},
  };
  for (const Case& c : cases) {
    const kestrin::KeyFrameLimits limits = kestrin::KeyFrameLimitsFor(c.seconds, static_cast<uint16_t>(c.fps));
    EXPECT_EQ(limits.kmin, c.kmin) << c.seconds << " s at " << c.fps << " fps";
    EXPECT_EQ(limits.kmax, c.kmax) << c.seconds << " s at " << c.fps << " fps";
  }
}

struct StatisticsCase {
  const char* name;
  kestrin::CaptureStatistics statistics;
  int columns;
  const char* text;
};
void PrintTo(const StatisticsCase& c, std::ostream* os) { *os << c.name; }

class StatisticsLines : public testing::TestWithParam<StatisticsCase> {};

TEST_P(StatisticsLines, AreByteExact) {
  EXPECT_EQ(kestrin::FormatCaptureStatistics(GetParam().statistics, GetParam().columns), GetParam().text);
}

// total, frames, cycles, expected, fps, interval, busy, dropped
INSTANTIATE_TEST_SUITE_P(
    Counts, StatisticsLines,
    testing::Values(
        StatisticsCase{"wide", {2.0, 32, 40, 40, 20, 50, 0.25, 0}, 80,
                       "ellapsed: 2 seconds\r\n"
                       "frames captured: 32         16 fps\r\n"
                       "frame index: 40             20 fps\r\n"
                       "delta : 8     0.8 %\r\n"
                       "total frames: 40            target fps 20 delta: 0.8 %\r\n"
                       "average frame encoding speed: 7.8125 ms, max encoding delay: 50 ms -> 42.1875\r\n"},
        // Column 28 lies past a 28-column console: the items go on new lines;
        // column 14 still fits.
        StatisticsCase{"narrow", {2.0, 32, 40, 40, 20, 50, 0.25, 0}, 28,
                       "ellapsed: 2 seconds\r\n"
                       "frames captured: 32\r\n16 fps\r\n"
                       "frame index: 40\r\n20 fps\r\n"
                       "delta : 8     0.8 %\r\n"
                       "total frames: 40\r\ntarget fps 20 delta: 0.8 %\r\n"
                       "average frame encoding speed: 7.8125 ms, max encoding delay: 50 ms -> 42.1875\r\n"},
        // Sixteen significant digits; as many cycles as frames: line 4's ratio is 0.
        StatisticsCase{"digits", {1.0 / 3.0, 10, 10, 30, 30, 33, 0.1, 0}, 80,
                       "ellapsed: 0.3333333333333333 seconds\r\n"
                       "frames captured: 10         30 fps\r\n"
                       "frame index: 10             30 fps\r\n"
                       "delta : 0     0 %\r\n"
                       "total frames: 30            target fps 30 delta: 0.3333333333333333 %\r\n"
                       "average frame encoding speed: 10 ms, max encoding delay: 33 ms -> 23\r\n"},
        // No frames: nothing is divided by zero.
        StatisticsCase{"no_frames", {1.5, 0, 12, 15, 10, 100, 0.004, 0}, 80,
                       "ellapsed: 1.5 seconds\r\n"
                       "frames captured: 0          0 fps\r\n"
                       "frame index: 12             8 fps\r\n"
                       "delta : 12    0 %\r\n"
                       "total frames: 15            target fps 10 delta: 0 %\r\n"
                       "average frame encoding speed: 0 ms, max encoding delay: 100 ms -> 100\r\n"},
        StatisticsCase{"dropped", {2.0, 32, 40, 40, 20, 50, 0.25, 3}, 80,
                       "ellapsed: 2 seconds\r\n"
                       "frames captured: 32         16 fps\r\n"
                       "frame index: 40             20 fps\r\n"
                       "delta : 8     0.8 %\r\n"
                       "total frames: 40            target fps 20 delta: 0.8 %\r\n"
                       "average frame encoding speed: 7.8125 ms, max encoding delay: 50 ms -> 42.1875\r\n"
                       "frames dropped: 3\r\n"}),
    [](const testing::TestParamInfo<StatisticsCase>& info) { return std::string(info.param.name); });

// ---- recordings through the test's own capture library ----

class FakeRecording : public testing::Test {
 protected:
  void SetUp() override { fake_capture::current = &fake; }
  void TearDown() override { fake_capture::current = nullptr; }

  CaptureRecordResult Record(int seconds, int fps, EncoderDesign design, ProgressCallback progress = nullptr,
                             WebPConfig* config = nullptr) {
    kestrin::CaptureLibrary library(fake_capture::Entries());
    WebPConfig lossless = kestrin_test::LosslessExactConfig();
    const kestrin::CaptureRecording recording = {0, 0, 100, 100, seconds, static_cast<uint16_t>(fps),
                                                 output.c_str(), true, 0, config ? config : &lossless, progress};
    return kestrin::RecordThroughLibrary(recording, library, design, &statistics);
  }
  // The file's frames as 0xRRGGBB of their top-left pixel, and checks that
  // each frame is that one colour.
  std::vector<uint32_t> FileColours() {
    std::vector<uint32_t> colours;
    const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir.File("out.webp"));
    EXPECT_TRUE(animation.ok);
    for (const kestrin_test::Frame& f : animation.frames) {
      for (size_t p = 0; p < f.rgba.size(); p += 4)
        EXPECT_EQ(std::vector<uint8_t>(f.rgba.begin() + p, f.rgba.begin() + p + 4),
                  std::vector<uint8_t>(f.rgba.begin(), f.rgba.begin() + 4));
      colours.push_back(static_cast<uint32_t>(f.rgba[0] << 16 | f.rgba[1] << 8 | f.rgba[2]));
    }
    return colours;
  }

  fake_capture::State fake;
  kestrin_test::TempDir dir;
  std::u16string output = dir.WideFile("out.webp");
  kestrin::CaptureStatistics statistics;
};

class FakeRecordingDesigns : public FakeRecording, public testing::WithParamInterface<EncoderDesign> {};

// Every frame lent is copied before it goes back: a library that reuses its
// buffer at once leaves the file untouched. Frames come on every other
// cycle; the cycles without one count as cycles only.
TEST_P(FakeRecordingDesigns, FramesAreTakenBeforeTheyGoBack) {
  fake.scribbleOnRelease = true;
  fake.lendEvery = 2;
  ASSERT_EQ(Record(1, 20, GetParam()), CaptureRecordResult::Written);
  EXPECT_EQ(fake.cursor, 1);
  EXPECT_EQ(fake.format, 2);
  EXPECT_EQ(fake.cleanups, 1);
  EXPECT_EQ(fake.releases.load(), fake.lent);
  EXPECT_EQ(statistics.cycles, fake.borrowCalls.load());
  EXPECT_EQ(statistics.frames, fake.lent);
  EXPECT_EQ(statistics.dropped, 0);
  EXPECT_GE(statistics.cycles, 20);
  EXPECT_NEAR(static_cast<double>(statistics.frames), statistics.cycles / 2.0, 1.0);
  EXPECT_EQ(FileColours(), fake.lentColours);
}

// A frame still in the 4-byte layout (converted before the format change: a
// still screen sends no other) is taken as B, G, R; one of another size than
// the canvas goes back unread.
TEST_P(FakeRecordingDesigns, FramesInTheOldLayoutAreTakenAndOthersLeftOut) {
  fake.fourByteEvery = 3;
  fake.wrongSizeEvery = 4;
  ASSERT_EQ(Record(1, 20, GetParam()), CaptureRecordResult::Written);
  EXPECT_EQ(fake.releases.load(), fake.borrowCalls.load());
  EXPECT_EQ(statistics.frames, fake.lent);
  EXPECT_LT(statistics.frames, statistics.cycles);
  EXPECT_EQ(FileColours(), fake.lentColours);
}

// Milliseconds between two performance-counter readings.
double MsBetween(int64_t from, int64_t to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency.QuadPart);
}
int64_t CounterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}
int64_t CounterPlusMs(int64_t counter, int ms) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return counter + frequency.QuadPart * ms / 1000;
}

// Set by each case before it records.
int64_t beforeTheStart = 0;
int64_t takenAtBorrow3 = 0;

// A library that is behind: it hands out frames taken during the set-up
// (30, 20 and 10 ms before the recording started), then, one a cycle, frames
// taken 5 ms apart from the fourth borrow on. The frames from before the
// start are history, but for the newest, which shows the screen as the
// recording found it; every frame lasts from the time it was taken.
int64_t BehindTheSchedule(int n, int64_t borrowCounter) {
  if (n < 3) return CounterPlusMs(beforeTheStart, -10 * (3 - n));
  if (n == 3) takenAtBorrow3 = borrowCounter;
  return CounterPlusMs(takenAtBorrow3, 5 * (n - 3));
}

TEST_P(FakeRecordingDesigns, FramesLastFromWhenTheyWereTakenAndTheSetUpsOwnStayOut) {
  fake.takenAt = &BehindTheSchedule;
  beforeTheStart = CounterNow();
  ASSERT_EQ(Record(1, 20, GetParam()), CaptureRecordResult::Written);
  ASSERT_GE(fake.lent, 6);
  const std::vector<uint32_t> expected(fake.lentColours.begin() + 2, fake.lentColours.end());
  ASSERT_EQ(FileColours(), expected) << "the file opens with the newest frame from before the start";
  EXPECT_EQ(statistics.frames, fake.lent - 2);
  const std::vector<recording_check::TimedFrame> frames =
      recording_check::TimedFrames(kestrin_test::DecodeWebP(dir.File("out.webp")));
  // The first lasts from the start (after beforeTheStart, before the first
  // borrow) until the fourth frame was taken.
  EXPECT_GE(frames[0].durationMs, MsBetween(fake.borrowCounters[0], fake.lentTakenAt[3]) - 1);
  EXPECT_LE(frames[0].durationMs, MsBetween(beforeTheStart, fake.lentTakenAt[3]) + 1);
  for (size_t i = 1; i + 1 < frames.size(); ++i)
    EXPECT_NEAR(frames[i].durationMs, MsBetween(fake.lentTakenAt[i + 2], fake.lentTakenAt[i + 3]), 1.0) << "frame " << i;
  EXPECT_GE(frames.back().startMs + frames.back().durationMs, 1000) << "the file lasts the recording";
}

// A screen still at the start sends nothing new: the frame from before the
// start shows it until the first change, so the file keeps those seconds.
// Frames come at cycles 0 and 10 (about 500 ms in).
int64_t FirstBeforeTheStart(int n, int64_t borrowCounter) {
  return n == 0 ? CounterPlusMs(beforeTheStart, -10) : borrowCounter;
}

TEST_P(FakeRecordingDesigns, AScreenStillAtTheStartKeepsTheFrameFromBefore) {
  fake.takenAt = &FirstBeforeTheStart;
  fake.lendEvery = 10;
  beforeTheStart = CounterNow();
  ASSERT_EQ(Record(1, 20, GetParam()), CaptureRecordResult::Written);
  ASSERT_GE(fake.lent, 2);
  EXPECT_EQ(FileColours(), fake.lentColours);
  const std::vector<recording_check::TimedFrame> frames =
      recording_check::TimedFrames(kestrin_test::DecodeWebP(dir.File("out.webp")));
  EXPECT_GE(frames[0].durationMs, MsBetween(fake.borrowCounters[0], fake.lentTakenAt[1]) - 1);
  EXPECT_LE(frames[0].durationMs, MsBetween(beforeTheStart, fake.lentTakenAt[1]) + 1);
  EXPECT_GE(frames.back().startMs + frames.back().durationMs, 1000);
}

INSTANTIATE_TEST_SUITE_P(Designs, FakeRecordingDesigns,
                         testing::Values(EncoderDesign::CallerThread, EncoderDesign::EncoderThread,
                                         EncoderDesign::ChangedAreas),
                         [](const testing::TestParamInfo<EncoderDesign>& info) {
                           return std::string(info.param == EncoderDesign::CallerThread    ? "caller_thread"
                                              : info.param == EncoderDesign::EncoderThread ? "encoder_thread"
                                                                                           : "changed_areas");
                         });

// ---- the changed-area encoder under the recorder ----

bool FailThird(size_t frame) { return frame != 2; }

// A frame whose encode fails fails the recording with the assembly's code:
// no file, the capture cleaned up.
TEST_F(FakeRecording, AFrameThatCannotBeEncodedFailsTheRecordingAndWritesNothing) {
  kestrin::SetFrameEncodeHook(&FailThird);
  const CaptureRecordResult result = Record(1, 10, EncoderDesign::ChangedAreas);
  kestrin::SetFrameEncodeHook(nullptr);
  EXPECT_EQ(result, CaptureRecordResult::AssemblyFailed);
  EXPECT_GE(fake.lent, 3);
  EXPECT_EQ(fake.cleanups, 1);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("out.webp")));
}

// An encoder slow on purpose: every encode after the first waits until the
// recording has run 30 cycles. Meanwhile the copies run out and frames are
// dropped at the schedule, counted; what was kept shows at its own time.
std::mutex gateLock;
std::condition_variable gateOpened;
bool gateOpen = false;
int cyclesSeen = 0;
bool WaitAtTheGate(size_t frame) {
  std::unique_lock<std::mutex> hold(gateLock);
  if (frame > 0) gateOpened.wait(hold, [] { return gateOpen; });
  return true;
}
int32_t OpenTheGateAtCycle30(int32_t, int32_t) {
  std::lock_guard<std::mutex> hold(gateLock);
  if (++cyclesSeen == 30) {
    gateOpen = true;
    gateOpened.notify_all();
  }
  return 1;
}

TEST_F(FakeRecording, AnEncoderThatFallsBehindDropsFramesAtTheScheduleAndCountsThem) {
  gateOpen = false;
  cyclesSeen = 0;
  kestrin::SetFrameEncodeHook(&WaitAtTheGate);
  const CaptureRecordResult result = Record(2, 20, EncoderDesign::ChangedAreas, &OpenTheGateAtCycle30);
  kestrin::SetFrameEncodeHook(nullptr);
  {
    std::lock_guard<std::mutex> hold(gateLock);
    gateOpen = true;  // for a recording that failed before the 30th cycle
  }
  gateOpened.notify_all();
  ASSERT_EQ(result, CaptureRecordResult::Written);
  EXPECT_GT(statistics.dropped, 0);
  EXPECT_EQ(statistics.frames + statistics.dropped, fake.lent);
  const std::vector<uint32_t> kept = FileColours();
  EXPECT_EQ(static_cast<int64_t>(kept.size()), statistics.frames);
  // In the order lent, each a frame that was lent (every frame differs).
  size_t next = 0;
  for (uint32_t colour : kept) {
    while (next < fake.lentColours.size() && fake.lentColours[next] != colour) ++next;
    ASSERT_LT(next, fake.lentColours.size()) << std::hex << colour << " was not lent, or not in this order";
    ++next;
  }
  const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir.File("out.webp"));
  int total = 0;
  for (const kestrin_test::Frame& f : animation.frames) total += f.durationMs;
  EXPECT_GE(total, 1900) << "the timeline keeps the recording's time";
  EXPECT_LT(total, 4000);
}

// Every way out after the region capture started cleans it up, once, and
// writes nothing.
TEST_F(FakeRecording, FailuresAfterTheCaptureStartedCleanItUp) {
  struct Case {
    const char* what;
    void (*arrange)(fake_capture::State&);
    bool noConfig;
    CaptureRecordResult result;
  };
  const Case cases[] = {
      {"region refused", [](fake_capture::State& s) { s.initResult = 0; }, false, CaptureRecordResult::CaptureRefused},
      {"nothing left of the region", [](fake_capture::State& s) { s.canvasWidth = 0; }, false,
       CaptureRecordResult::CaptureRefused},
      {"layout refused", [](fake_capture::State& s) { s.formatResult = -3; }, false,
       CaptureRecordResult::FormatRefused},
      {"no config", [](fake_capture::State&) {}, true, CaptureRecordResult::BadConfig},
      {"picture too large", [](fake_capture::State& s) { s.canvasWidth = s.canvasHeight = 100000; }, false,
       CaptureRecordResult::NoPicture},
      {"no buffer", [](fake_capture::State& s) { s.bufferInfoResult = 0; }, false, CaptureRecordResult::NoBufferInfo},
      {"no stride", [](fake_capture::State& s) { s.bufferStride = 0; }, false, CaptureRecordResult::NoBufferInfo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_capture::State state;
    fake_capture::current = &state;
    c.arrange(state);
    kestrin::CaptureLibrary library(fake_capture::Entries());
    WebPConfig config = kestrin_test::LosslessExactConfig();
    const kestrin::CaptureRecording withConfig = {0, 0, 100, 100, 1, 10, output.c_str(), false, 0,
                                                  c.noConfig ? nullptr : &config, nullptr};
    EXPECT_EQ(kestrin::RecordThroughLibrary(withConfig, library, EncoderDesign::EncoderThread), c.result);
    EXPECT_EQ(state.inits, 1);
    EXPECT_EQ(state.cleanups, 1);
    EXPECT_EQ(state.borrowCalls, 0);
    EXPECT_FALSE(library.bound());
    EXPECT_FALSE(kestrin_test::PathExists(dir.File("out.webp")));
  }
  fake_capture::current = &fake;
}

std::vector<int32_t> percents;
int32_t StopAtFourth(int32_t percent, int32_t) {
  percents.push_back(percent);
  return percents.size() < 4 ? 1 : 0;
}
int32_t StopAtOnce(int32_t percent, int32_t) {
  percents.push_back(percent);
  return 0;
}

// The callback is asked before every cycle with the share of the time gone;
// a 0 ends the recording there, which is written from the frames so far, or
// fails to assemble without any.
TEST_F(FakeRecording, ProgressComesBeforeEachCycleAndCanEndTheRecording) {
  percents.clear();
  ASSERT_EQ(Record(2, 5, EncoderDesign::EncoderThread, &StopAtFourth), CaptureRecordResult::Written);
  ASSERT_EQ(percents.size(), 4u);
  EXPECT_EQ(statistics.cycles, 3);
  EXPECT_EQ(fake.borrowCalls, 3);
  // 0 at the start, then the share of 2 s at each cycle, every 200 ms as
  // long as the machine keeps up.
  EXPECT_LE(percents[0], 2);
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_GE(percents[i], percents[i - 1]);
  EXPECT_GE(percents[3], 25);
  EXPECT_LE(percents[3], 60);
  EXPECT_EQ(FileColours().size(), 3u);

  percents.clear();
  fake_capture::State fresh;
  fake_capture::current = &fresh;
  std::remove(dir.File("out.webp").c_str());
  EXPECT_EQ(Record(2, 5, EncoderDesign::EncoderThread, &StopAtOnce), CaptureRecordResult::AssemblyFailed);
  EXPECT_EQ(percents.size(), 1u);
  EXPECT_EQ(statistics.cycles, 0);
  EXPECT_EQ(statistics.frames, 0);
  EXPECT_EQ(fresh.cleanups, 1);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("out.webp")));
  fake_capture::current = &fake;
}

// The capture library has one capture per process: a second recording while
// one runs is refused before it touches the capture.
TEST_F(FakeRecording, ASecondRecordingAtOnceIsRefused) {
  std::thread first([&] { EXPECT_EQ(Record(2, 10, EncoderDesign::EncoderThread), CaptureRecordResult::Written); });
  while (fake.inits.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kestrin::CaptureLibrary other(fake_capture::Entries());
  WebPConfig config = kestrin_test::LosslessExactConfig();
  const std::u16string otherOutput = dir.WideFile("other.webp");
  const kestrin::CaptureRecording recording = {0, 0, 100, 100, 1, 10, otherOutput.c_str(), false, 0, &config, nullptr};
  EXPECT_EQ(kestrin::RecordThroughLibrary(recording, other, EncoderDesign::EncoderThread),
            CaptureRecordResult::CaptureRefused);
  EXPECT_EQ(fake.inits.load(), 1);
  EXPECT_EQ(fake.cleanups.load(), 0) << "the first recording's capture goes on";
  first.join();
  EXPECT_EQ(fake.cleanups.load(), 1);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("other.webp")));
}

}  // namespace
