// The recorders' result codes, in the order their checks run, and what each
// leaves behind.
#include <gtest/gtest.h>

#include <webp/demux.h>

#include <chrono>
#include <ostream>
#include <string>

#include "anim_timeline.h"
#include "gdi/gdi.h"
#include "gdi/gdi_testing.h"
#include "kestrin_recording.h"
#include "recording_check.h"
#include "test_screen.h"
#include "test_support.h"

namespace {

// The callbacks get no context argument, so they count in this global, which a test sets to 0
// before the calls it checks.
int progressCalls = 0;
// Returning 0 asks the recorder to stop, which the table expects to end in -8; countCalls returns
// 1 and lets it go on.
int32_t stopAtOnce(int32_t, int32_t) {
  ++progressCalls;
  return 0;
}
int32_t countCalls(int32_t, int32_t) {
  ++progressCalls;
  return 1;
}

struct CodeCase {
  // Also becomes the end of the test's name, so it has to be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  int32_t width, height, seconds;
  uint16_t fps;
  enum Path { kPath, kNull, kEmpty } path;
  enum Config { kValid, kNone, kInvalid } config;
  ProgressCallback progress;
  int32_t expected;
  bool records;  // the frame loop ran (progress was called)
};
// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class RecorderCodes : public kestrin_test::ToolkitSuite, public testing::WithParamInterface<CodeCase> {};

TEST_P(RecorderCodes, ComeInTheirOrderAndLeaveNoFile) {
  const CodeCase& c = GetParam();
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  // libwebp accepts a quality from 0 to 100, so 200 makes the validation fail while the pointer
  // itself is good.
  if (c.config == CodeCase::kInvalid) config.quality = 200;
  // Cleared first, so that a 1 found after the call was written by a recorder.
  config.thread_level = 0;
  const std::u16string path = dir.WideFile("out.webp");
  // The empty path is not null: it gets past the -4 check and fails with -9 only after the frames
  // have been recorded.
  const char16_t* output = c.path == CodeCase::kPath ? path.c_str() : c.path == CodeCase::kEmpty ? u"" : nullptr;
  DeleteDC(CreateCompatibleDC(nullptr));  // the stock bitmap is the process's
  const size_t objects = platform_gdi::LiveGdiObjectCount();
  for (const char* name :
       {"WebP_CreateWebPCreateAnimFromScreenCapture", "WebP_CreateWebPCreateAnimFromScreenCaptureXP"}) {
    // The name is known only at run time, so the export is fetched untyped and cast. Both
    // recorders are called through the one signature, so their parameters have to stay the same.
    auto* record = reinterpret_cast<decltype(&WebP_CreateWebPCreateAnimFromScreenCapture)>(Export<void()>(name));
    ASSERT_NE(record, nullptr);
    // Reset for each recorder, or calls made by the first would count for the second.
    progressCalls = 0;
    EXPECT_EQ(record(0, 0, c.width, c.height, c.seconds, c.fps, output, 0, 0,
                     c.config == CodeCase::kNone ? nullptr : &config, c.progress),
              c.expected)
        << name;
    EXPECT_EQ(progressCalls > 0, c.records) << name;
    EXPECT_FALSE(kestrin_test::PathExists(dir.File("out.webp"))) << name;
    EXPECT_EQ(platform_gdi::LiveGdiObjectCount(), objects) << name;
    // The call fails with -5, yet the caller's struct has been changed by then.
    if (c.config == CodeCase::kInvalid) {
      EXPECT_EQ(config.thread_level, 1) << "set before the validation";
    }
  }
}

// Rows ending in all_bad or rest_bad break later arguments too, so their code shows which check
// comes first. 2147484 seconds are 2147484000 ms, just past the 32-bit limit of 2147483647. A
// width of -5 is not taken for a zero: it gets through the argument checks and gives -6, still
// before the first progress call.
INSTANTIATE_TEST_SUITE_P(
    Checks, RecorderCodes,
    testing::Values(
        CodeCase{"width0_all_bad", 0, 10, 0, 0, CodeCase::kNull, CodeCase::kNone, nullptr, -1, false},
        CodeCase{"height0", 10, 0, 1, 10, CodeCase::kPath, CodeCase::kValid, nullptr, -1, false},
        CodeCase{"seconds0_rest_bad", 10, 10, 0, 0, CodeCase::kNull, CodeCase::kNone, nullptr, -2, false},
        CodeCase{"seconds_past_32_bits_of_ms", 10, 10, 2147484, 10, CodeCase::kPath, CodeCase::kValid, nullptr, -2,
                 false},
        CodeCase{"fps0_rest_bad", 10, 10, 1, 0, CodeCase::kNull, CodeCase::kNone, nullptr, -3, false},
        CodeCase{"null_path", 10, 10, 1, 10, CodeCase::kNull, CodeCase::kNone, nullptr, -4, false},
        CodeCase{"null_config", 10, 10, 1, 10, CodeCase::kPath, CodeCase::kNone, nullptr, -5, false},
        CodeCase{"invalid_config", 10, 10, 1, 10, CodeCase::kPath, CodeCase::kInvalid, nullptr, -5, false},
        CodeCase{"negative_width", -5, 10, 1, 10, CodeCase::kPath, CodeCase::kValid, &countCalls, -6, false},
        CodeCase{"stopped_before_the_first_frame", 10, 10, 1, 10, CodeCase::kPath, CodeCase::kValid, &stopAtOnce,
                 -8, true},
        CodeCase{"empty_path_after_recording", 10, 10, 1, 5, CodeCase::kEmpty, CodeCase::kValid, &countCalls, -9,
                 true}),
    [](const testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

class Recorder : public kestrin_test::ToolkitSuite {};

TEST_F(Recorder, WithoutADisplayNothingIsRecorded) {
  auto* record = KESTRIN_EXPORT(WebP_CreateWebPCreateAnimFromScreenCapture);
  auto* recordXp = KESTRIN_EXPORT(WebP_CreateWebPCreateAnimFromScreenCaptureXP);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(recordXp, nullptr);
  kestrin_test::ScopedDisplay none(nullptr);
  kestrin_test::TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  // Brings the process's stock bitmap into being before the count, as in the test above, so it is
  // not taken for a leftover.
  DeleteDC(CreateCompatibleDC(nullptr));
  const size_t objects = platform_gdi::LiveGdiObjectCount();
  progressCalls = 0;
  // Five seconds are asked for, so returning in under two shows that the recorders give up without
  // sitting out the duration.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(record(0, 0, 10, 10, 5, 10, dir.WideFile("a.webp").c_str(), 1, 0, &config, &countCalls), -11);
  EXPECT_EQ(recordXp(0, 0, 10, 10, 5, 10, dir.WideFile("a.webp").c_str(), 1, 0, &config, &countCalls), -11);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(progressCalls, 0);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("a.webp")));
  EXPECT_EQ(platform_gdi::LiveGdiObjectCount(), objects);
}

TEST_F(Recorder, WritesTheLoopCountANegativeOneAsEndless) {
  KESTRIN_REQUIRE_SCREEN(screen);
  auto* record = KESTRIN_EXPORT(WebP_CreateWebPCreateAnimFromScreenCapture);
  ASSERT_NE(record, nullptr);
  kestrin_test::TempDir dir;
  for (int32_t loop : {-3, 7}) {
    // Changing, so that the frames are not merged into one still image.
    recording_check::ScheduledWindow window(screen->name(), 0, 0, 8, 8);
    // Samples at 4 fps lie 250 ms apart and the colour changes every 100 ms, so neighbouring
    // frames differ.
    window.Start(recording_check::Clock::now());
    WebPConfig config = kestrin_test::LosslessExactConfig();
    ASSERT_EQ(record(0, 0, 8, 8, 1, 4, dir.WideFile("loop.webp").c_str(), 0, loop, &config, nullptr), 1);
    const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir.File("loop.webp"));
    ASSERT_TRUE(animation.ok);
    EXPECT_TRUE(animation.animated);
    // -3 is expected back as 0, which a WebP player repeats without end, and 7 as 7.
    EXPECT_EQ(animation.loopCount, loop < 0 ? 0u : static_cast<uint32_t>(loop));
  }
}

}  // namespace
