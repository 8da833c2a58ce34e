// The capture library on a Wayland desktop of the test's own (headless sway,
// its Xwayland as the display, the screen-cast portal and PipeWire): the
// monitor comes through the portal and shows what a native Wayland window
// shows, in every layout and as a region; pause, resume and clean-up keep
// the X11 backend's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture_api.h"
#include "wayland/wayland_session.h"

namespace {

using kestrin_test::Capture;
using kestrin_test::CaptureApi;
using kestrin_test::CopyFrameWhen;
using kestrin_test::FrameAlpha;
using kestrin_test::FramePixels;

constexpr int kWidth = 320, kHeight = 240;
// A loaded machine may take a while between a commit and the portal's copy.
constexpr int kFrameTimeoutMs = 15000;

struct Wanted {
  int layout;
  uint32_t rgb;
};

bool AllPixelsAre(const std::vector<uint8_t>& frame, const void* context) {
  const auto& wanted = *static_cast<const Wanted*>(context);
  const std::vector<uint32_t> pixels = FramePixels(frame, wanted.layout);
  if (pixels.empty()) return false;
  for (uint32_t p : pixels)
    if (p != wanted.rgb) return false;
  return true;
}

// A session with the window shown, and the library, for each test.
class CaptureOnWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!kestrin_test::CanStartWaylandSession(&why)) GTEST_SKIP() << why;
    session_ = std::make_unique<kestrin_test::WaylandSession>(kWidth, kHeight);
    ASSERT_TRUE(session_->running()) << session_->error();
    session_->Enter();
    ASSERT_TRUE(api_.complete) << api_.library.error();
    window_ = std::make_unique<kestrin_test::WaylandWindow>(*session_);
    ASSERT_TRUE(window_->shown()) << window_->error();
  }
  void TearDown() override {
    if (api_.complete) api_.CleanupCapture();
    window_.reset();
    session_.reset();  // fails the test when a process of it is left
  }
  CaptureApi& api_ = Capture();
  std::unique_ptr<kestrin_test::WaylandSession> session_;
  std::unique_ptr<kestrin_test::WaylandWindow> window_;
};

TEST_F(CaptureOnWayland, MonitorShowsTheWindowInEveryLayout) {

  int width = 0, height = 0;
  ASSERT_EQ(api_.InitPrimaryMonitorCapture(&width, &height), 1);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  EXPECT_EQ(api_.GetCaptureMode(), 2);
  // The portal draws no pointer into its frames: the cursor cannot be had.
  EXPECT_EQ(api_.SetCursorCapture(1), 0);
  const Wanted cases[] = {{SCRIVEL_LAYOUT_BGRA, 0xff2000}, {SCRIVEL_LAYOUT_RGBA, 0x00c040},
                          {SCRIVEL_LAYOUT_BGR, 0x2040ff}};
  for (const Wanted& c : cases) {
    SCOPED_TRACE(c.layout);
    ASSERT_EQ(api_.SetPixelFormatInt(c.layout), 1);
    ASSERT_TRUE(window_->Fill(c.rgb));
    const std::vector<uint8_t> frame = CopyFrameWhen(api_, AllPixelsAre, &c, kFrameTimeoutMs);
    ASSERT_EQ(frame.size(), size_t{kWidth} * kHeight * (c.layout == SCRIVEL_LAYOUT_BGR ? 3 : 4));
    EXPECT_TRUE(AllPixelsAre(frame, &c)) << std::hex << FramePixels(frame, c.layout).front();
    if (c.layout != SCRIVEL_LAYOUT_BGR) {
      for (uint8_t alpha : FrameAlpha(frame)) ASSERT_EQ(alpha, 255);
    }
  }
}

// A region is cut from the monitor's stream.
TEST_F(CaptureOnWayland, RegionIsCutFromTheMonitor) {
  int width = 0, height = 0;
  ASSERT_EQ(api_.InitRegionCapture(200, 150, 400, 300, &width, &height), 1);
  EXPECT_EQ(width, 120);
  EXPECT_EQ(height, 90);
  int x = -1, y = -1;
  ASSERT_EQ(api_.GetRegionInfo(&x, &y, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 150);
  const Wanted region = {SCRIVEL_LAYOUT_BGRA, 0x10f0a0};
  ASSERT_TRUE(window_->Fill(region.rgb));
  const std::vector<uint8_t> frame = CopyFrameWhen(api_, AllPixelsAre, &region, kFrameTimeoutMs);
  EXPECT_EQ(frame.size(), size_t{120} * 90 * 4);
  EXPECT_TRUE(AllPixelsAre(frame, &region));
}

TEST_F(CaptureOnWayland, PauseResumeAndCleanupWhileBorrowed) {
  ASSERT_EQ(api_.InitPrimaryMonitorCapture(nullptr, nullptr), 1);
  const Wanted first = {SCRIVEL_LAYOUT_BGRA, 0x804020};
  ASSERT_TRUE(window_->Fill(first.rgb));
  ASSERT_TRUE(AllPixelsAre(CopyFrameWhen(api_, AllPixelsAre, &first, kFrameTimeoutMs), &first));

  // Paused, the changed window reaches no reader (a frame the compositor
  // sent before the pause may still be unread: it is handed out once, and
  // shows the window before the change); resumed, it does.
  api_.PauseCapture();
  const Wanted second = {SCRIVEL_LAYOUT_BGRA, 0x2080f0};
  ASSERT_TRUE(window_->Fill(second.rgb));
  std::vector<uint8_t> bytes(size_t{kWidth} * kHeight * 4);
  int handedOut = 0;
  for (int i = 0; i < 10; ++i) {
    if (api_.GetCapturedFrame(bytes.data(), static_cast<int>(bytes.size())) == 0) continue;
    ++handedOut;
    EXPECT_TRUE(AllPixelsAre(bytes, &first)) << "call " << i;
  }
  EXPECT_LE(handedOut, 1);
  api_.ResumeCapture();
  EXPECT_TRUE(AllPixelsAre(CopyFrameWhen(api_, AllPixelsAre, &second, kFrameTimeoutMs), &second));

  // A frame borrowed across the clean-up stays readable until it is given back.
  const Wanted third = {SCRIVEL_LAYOUT_BGRA, 0xf0e010};
  ASSERT_TRUE(window_->Fill(third.rgb));
  ASSERT_TRUE(kestrin_test::WaitForNewFrame(api_, kFrameTimeoutMs));
  int stride = 0, size = 0;
  const uint8_t* borrowed = api_.GetCapturedFramePtr(&stride, &size);
  ASSERT_NE(borrowed, nullptr);
  ASSERT_EQ(size, kWidth * kHeight * 4);
  api_.CleanupCapture();
  const std::vector<uint8_t> copy(borrowed, borrowed + size);
  const std::vector<uint32_t> pixels = FramePixels(copy, SCRIVEL_LAYOUT_BGRA);
  EXPECT_TRUE(pixels.front() == second.rgb || pixels.front() == third.rgb) << std::hex << pixels.front();
  api_.ReleaseCapturedFrame();
  EXPECT_EQ(api_.GetCaptureMode(), -1);
  EXPECT_EQ(api_.GetCapturedFramePtr(&stride, &size), nullptr);
}

}  // namespace
