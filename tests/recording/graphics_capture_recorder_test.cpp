// The graphics-capture recorder's export on the test screen: its checks in
// order, where it loads the capture library from, the clipped canvas, the
// loop count, and what a recording of a changing window holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "anim_timeline.h"
#include "gdi/gdi_testing.h"
#include "kestrin_recording.h"
#include "recording_check.h"
#include "test_screen.h"
#include "test_support.h"

namespace {

using Recorder = decltype(&WebP_CreateWebPCreateAnimFromGraphicsCapture);
using recording_check::Clock;

constexpr char kMark[] = "planted_library_was_loaded";

class GraphicsCaptureRecorder : public kestrin_test::ToolkitSuite {
 protected:
  void SetUp() override {
    screen_ = kestrin_test::TestScreen(&why_);
    if (!screen_) GTEST_SKIP() << "no test screen: " << why_;
    record_ = KESTRIN_EXPORT(WebP_CreateWebPCreateAnimFromGraphicsCapture);
    ASSERT_NE(record_, nullptr);
  }

  std::string why_;
  const kestrin_test::XvfbServer* screen_ = nullptr;
  Recorder record_ = nullptr;
  kestrin_test::TempDir dir_;
  WebPConfig config_ = kestrin_test::LosslessExactConfig();
};

// The current folder for as long as it lives.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    if (getcwd(before_, sizeof before_) && chdir(folder.c_str()) == 0) moved_ = true;
  }
  ~InFolder() {
    if (moved_ && chdir(before_) != 0) ADD_FAILURE() << "could not go back to " << before_;
  }
  bool moved() const { return moved_; }

 private:
  char before_[PATH_MAX] = {};
  bool moved_ = false;
};

// Each check fails even when every argument after it is wrong too; none of
// them reaches the capture.
TEST_F(GraphicsCaptureRecorder, ChecksComeInTheirOrder) {
  struct Case {
    const char* what;
    bool unsupported;
    int32_t width, height, seconds;
    uint16_t fps;
    bool output;
    int32_t result;
  };
  const Case cases[] = {
      {"no graphics capture", true, 0, 0, 0, 0, false, -1},
      {"width 0", false, 0, 10, 0, 0, false, -2},
      {"height -1", false, 10, -1, 0, 0, false, -2},
      {"seconds 0 before fps 0", false, 10, 10, 0, 0, false, -3},
      {"seconds past 32 bits of ms", false, 10, 10, INT32_MAX / 1000 + 1, 0, false, -3},
      {"fps 0", false, 10, 10, 1, 0, false, -4},
      {"no output", false, 10, 10, 1, 10, false, -5},
  };
  const std::u16string output = dir_.WideFile("out.webp");
  for (const Case& c : cases) {
    platform_gdi::ForceGraphicsCaptureUnsupported(c.unsupported);
    EXPECT_EQ(record_(0, 0, c.width, c.height, c.seconds, c.fps, c.output ? output.c_str() : nullptr, 0, 0, nullptr,
                      nullptr),
              c.result)
        << c.what;
  }
  platform_gdi::ForceGraphicsCaptureUnsupported(false);
  EXPECT_FALSE(kestrin_test::PathExists(dir_.File("out.webp")));
}

// The capture library comes from the toolkit's own folder: a copy of the
// toolkit without one beside it gives -6, though the current folder holds a
// library of that name, which is never loaded; with one beside it, it records.
TEST_F(GraphicsCaptureRecorder, LoadsTheCaptureLibraryFromTheToolkitsFolderOnly) {
  kestrin_test::TempDir toolkitFolder, currentFolder;
  ASSERT_TRUE(kestrin_test::Run("cp '" KESTRIN_TOOLKIT_PATH "' '" + toolkitFolder.path() + "/'"));
  ASSERT_TRUE(
      kestrin_test::Run("cp '" KESTRIN_PLANTED_CAPTURE_PATH "' '" + currentFolder.File("Scrivel_x64.so") + "'"));
  kestrin_test::LoadedLibrary copy(toolkitFolder.File("_Kestrin_x64.so").c_str());
  ASSERT_TRUE(copy.loaded()) << copy.error();
  auto* record = copy.Export<int32_t(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t, const char16_t*, uint8_t,
                                     int32_t, WebPConfig*, ProgressCallback)>(
      "WebP_CreateWebPCreateAnimFromGraphicsCapture");
  ASSERT_NE(record, nullptr);
  InFolder inCurrent(currentFolder.path());
  ASSERT_TRUE(inCurrent.moved());
  const std::u16string output = dir_.WideFile("out.webp");
  EXPECT_EQ(record(0, 0, 32, 32, 1, 4, output.c_str(), 0, 0, &config_, nullptr), -6);
  EXPECT_FALSE(kestrin_test::PathExists(currentFolder.File(kMark)));
  EXPECT_FALSE(kestrin_test::PathExists(dir_.File("out.webp")));

  ASSERT_TRUE(kestrin_test::Run("cp '" KESTRIN_CAPTURE_PATH "' '" + toolkitFolder.path() + "/'"));
  // Long enough for a first frame on a loaded machine.
  EXPECT_EQ(record(0, 0, 32, 32, 2, 4, output.c_str(), 0, 0, &config_, nullptr), 1);
  EXPECT_FALSE(kestrin_test::PathExists(currentFolder.File(kMark)));
  EXPECT_TRUE(kestrin_test::DecodeWebP(dir_.File("out.webp")).ok);
}

// The rectangle is clipped to the primary monitor: 400 wide from x 1800 on a
// 1920-wide monitor is 120 wide. The loop count is written, a negative one
// as 0.
TEST_F(GraphicsCaptureRecorder, ClipsToTheMonitorAndWritesTheLoopCount) {
  struct Case {
    int32_t loopCount;
    uint32_t written;
  };
  for (const Case& c : {Case{-3, 0}, Case{2, 2}}) {
    // A window changing in the corner: the file has several frames, so it is
    // an animation with a loop count.
    recording_check::ScheduledWindow corner(screen_->name(), 1800, 1000, 120, 80);
    corner.Start(Clock::now());
    const std::u16string output = dir_.WideFile("clipped.webp");
    ASSERT_EQ(record_(1800, 1000, 400, 300, 3, 10, output.c_str(), 0, c.loopCount, &config_, nullptr), 1);
    const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir_.File("clipped.webp"));
    ASSERT_TRUE(animation.ok);
    EXPECT_EQ(animation.width, 120);
    EXPECT_EQ(animation.height, 80);
    ASSERT_TRUE(animation.animated);
    EXPECT_EQ(animation.loopCount, c.written) << "loop count " << c.loopCount;
  }
}

// Two monitors, the primary on the right: a window there changing colour
// every 100 ms, recorded for 3 s at 10 fps by its place on the primary. Every
// frame is the window in one of its colours, never the window at the same
// place on the other monitor; the colours come in their order, at the pace
// of the timestamps, which increase; the file lasts about the 3 s.
TEST_F(GraphicsCaptureRecorder, RecordsWhatThePrimaryMonitorShowedAtItsTime) {
  kestrin_test::MonitorLayout layout(screen_->name(), {{0, 0, 960, 1080, false}, {960, 0, 960, 1080, true}});
  ASSERT_TRUE(layout.ok());
  kestrin_test::XClient client(screen_->name());
  kestrin_test::MovePointer(client, 10, 1000);
  constexpr uint32_t kOtherMonitor = 0x123456;  // not in the palette
  kestrin_test::TestWindow decoy(client, 100, 100, 64, 48, kOtherMonitor);
  recording_check::ScheduledWindow window(screen_->name(), 960 + 100, 100, 64, 48);
  const std::u16string output = dir_.WideFile("changing.webp");
  window.Start(Clock::now());
  ASSERT_EQ(record_(100, 100, 64, 48, 3, 10, output.c_str(), 1, 0, &config_, nullptr), 1);
  window.Finish();

  const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir_.File("changing.webp"));
  ASSERT_TRUE(animation.ok);
  ASSERT_EQ(animation.width, 64);
  ASSERT_EQ(animation.height, 48);
  const std::vector<recording_check::TimedFrame> frames = recording_check::TimedFrames(animation);
  // About 30 on an idle machine; a loaded one (sanitizers) delivers fewer.
  ASSERT_GE(frames.size(), 5u);
  std::vector<int> colours;
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::vector<uint8_t>& rgba = frames[i].rgba;
    for (size_t p = 0; p < rgba.size(); p += 4)
      ASSERT_TRUE(std::equal(rgba.begin() + p, rgba.begin() + p + 4, rgba.begin()))
          << "frame " << i << " pixel " << p / 4;
    ASSERT_EQ(rgba[3], 255);
    int distance = 0;
    colours.push_back(recording_check::NearestPaletteIndex(rgba.data(), &distance));
    ASSERT_EQ(distance, 0) << "frame " << i << " is no colour of the window (the other monitor's?)";
  }
  int gone = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_GT(frames[i].startMs, frames[i - 1].startMs) << "frame " << i;
    EXPECT_GT(colours[i], colours[i - 1]) << "frame " << i;
    // Colour j shows from 50 + 100 (j - 1) ms on: a frame's colour is as
    // far on from the first frame's as its timestamp, give or take a
    // change, or two on a loaded machine.
    const double expected = colours[0] + (frames[i].startMs - frames[0].startMs) / 100.0;
    gone = std::max(gone, static_cast<int>(std::lround(std::abs(colours[i] - expected))));
  }
  EXPECT_LE(gone, 2);
  // From the first frame taken (the first cycles may find none, more of them
  // on a loaded machine) to the end of the recording.
  const int total = frames.back().startMs + frames.back().durationMs;
  EXPECT_GE(total, 2000);
  EXPECT_LT(total, 3800);
}

}  // namespace
