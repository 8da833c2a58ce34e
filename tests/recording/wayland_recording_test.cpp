// The recorders on a Wayland desktop of the test's own: the graphics-capture
// recorder records the monitor through the portal, and its frames show what
// a native Wayland window showed; the GDI recorders, which would copy
// Xwayland's black root window, refuse with the reason.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "anim_timeline.h"
#include "kestrin_recording.h"
#include "recording_check.h"
#include "test_support.h"
#include "wayland/wayland_session.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The size serves both the test desktop and the rectangle recorded from 0,0, so the frames can be
// checked against the same two constants.
constexpr int kWidth = 320, kHeight = 240;

class RecordingOnWayland : public kestrin_test::ToolkitSuite {
 protected:
  kestrin_test::TempDir dir_;
  WebPConfig config_ = kestrin_test::LosslessExactConfig();
};

// Which palette colours the frames show, in order, each once.
std::vector<int> ColoursShown(const kestrin_test::Animation& animation) {
  std::vector<int> shown;
  // A frame counts only when its nearest palette colour is closer than 30, and repeats in a row
  // collapse: frames 1, 1, 2, 3, 3 give {1, 2, 3}. A colour that comes back after another is
  // listed again.
  for (const recording_check::TimedFrame& frame : recording_check::TimedFrames(animation)) {
    int distance = 0;
    const int colour = recording_check::NearestPaletteIndex(frame.rgba.data(), &distance);
    if (distance < 30 && (shown.empty() || shown.back() != colour)) shown.push_back(colour);
  }
  return shown;
}

// Set by the recorder's callback and polled by the painter thread, hence atomic. The callback is a
// plain function pointer and carries no state, so the flag lives at namespace scope.
std::atomic<bool> recordingBegan{false};
int32_t NoteStart(int32_t, int32_t) {
  recordingBegan = true;
  return 1;
}

TEST_F(RecordingOnWayland, GraphicsCaptureRecordsWhatTheWindowShowed) {
  KESTRIN_REQUIRE_WAYLAND_SESSION(session, kWidth, kHeight);
  session.Enter();
  kestrin_test::WaylandWindow window(session);
  ASSERT_TRUE(window.shown()) << window.error();
  // Colour 1 is on screen before the recorder starts, which is why the expected list begins with
  // it.
  ASSERT_TRUE(window.Fill(recording_check::PaletteColour(1)));
  auto record = KESTRIN_EXPORT(WebP_CreateWebPCreateAnimFromGraphicsCapture);
  ASSERT_NE(record, nullptr);

  // Two changes once the recording runs, a second apart.
  recordingBegan = false;
  std::atomic<bool> painted{true};
  // The call to record occupies the test's thread, so the painting needs one of its own. It waits
  // for the callback, which puts the changes about 0.9 and 1.8 seconds after the start, however
  // long the setup took.
  std::thread painter([&] {
    while (!recordingBegan) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int colour : {2, 3}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(900));
      // A failed Fill makes the flag false, and the short circuit then skips later fills.
      painted = painted && window.Fill(recording_check::PaletteColour(colour));
    }
  });
  const std::u16string output = dir_.WideFile("wayland.webp");
  const int32_t result = record(0, 0, kWidth, kHeight, 3, 10, output.c_str(), 0, 0, &config_, &NoteStart);
  // Join before the first assertion: a failing ASSERT returns at once, and destroying a thread
  // that is still joinable ends the process.
  painter.join();
  ASSERT_EQ(result, 1);
  ASSERT_TRUE(painted);
  const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir_.File("wayland.webp"));
  ASSERT_TRUE(animation.ok);
  EXPECT_EQ(animation.width, kWidth);
  EXPECT_EQ(animation.height, kHeight);
  EXPECT_EQ(ColoursShown(animation), (std::vector<int>{1, 2, 3}));
}

TEST_F(RecordingOnWayland, GdiRecordersRefuseXwaylandWithTheReason) {
  KESTRIN_REQUIRE_WAYLAND_SESSION(session, kWidth, kHeight);
  session.Enter();
  const auto recorders = {KESTRIN_EXPORT(WebP_CreateWebPCreateAnimFromScreenCapture),
                          KESTRIN_EXPORT(WebP_CreateWebPCreateAnimFromScreenCaptureXP)};
  for (auto record : recorders) {
    ASSERT_NE(record, nullptr);
    const std::u16string output = dir_.WideFile("gdi.webp");
    // The reason is printed to stdout, so the capture must begin before the call and is collected
    // anew for each recorder.
    CaptureStdout();
    const int32_t result = record(0, 0, kWidth, kHeight, 1, 10, output.c_str(), 0, 0, &config_, nullptr);
    const std::string lines = GetCapturedStdout();
    EXPECT_EQ(result, -11);
    EXPECT_NE(lines.find("No screen to copy: the X display " + session.xDisplay() + " is Xwayland"),
              std::string::npos)
        << lines;
    // Both recorders are given the same path, so a refusal must leave no file behind in either
    // pass.
    EXPECT_FALSE(kestrin_test::PathExists(dir_.File("gdi.webp")));
  }
}

}  // namespace
