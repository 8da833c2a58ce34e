// The capture library's interface: its state before, during and after a
// capture, monitors by index, region rules and settings, through the exports.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "capture_fixture.h"

namespace kestrin_test {
namespace {

using CaptureInterface = CaptureOnTestScreen;

TEST_F(CaptureInterface, WithoutACaptureGettersReportNoneAndSettersAnswerAsListed) {
  EXPECT_EQ(api.GetCaptureMode(), -1);
  // -1 means there is no capture to set; a bad format code during a capture gives -2 instead.
  EXPECT_EQ(api.SetPixelFormatInt(1), -1);
  EXPECT_EQ(api.SetCursorCapture(0), 1);
  EXPECT_EQ(api.SetBorderRequired(0), 1);
  // Starting at 7 shows that the getter clears its outputs even though it returns 0.
  int frameSize = 7, buffered = 7, hasNew = 7, stride = 7;
  EXPECT_EQ(api.GetBufferInfo(&frameSize, &buffered, &hasNew, &stride), 0);
  // The OR is zero only if all four values are.
  EXPECT_EQ(frameSize | buffered | hasNew | stride, 0);
  int width = 7, height = 7;
  EXPECT_EQ(api.GetCurrentSize(&width, &height), 0);
  int64_t counter = 0, count = 0;
  EXPECT_EQ(api.GetLastFrameTiming(&counter, &count), 0);
  EXPECT_EQ(api.GetRegionInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  uint8_t byte = 0;
  EXPECT_EQ(api.GetCapturedFrame(&byte, 1), 0);
  EXPECT_EQ(api.GetCapturedFramePtr(nullptr, nullptr), nullptr);
  // None of these may need a running capture, and a second cleanup must be as harmless as the
  // first.
  api.ReleaseCapturedFrame();
  api.PauseCapture();
  api.ResumeCapture();
  api.CleanupCapture();
  api.CleanupCapture();
  EXPECT_EQ(api.GetCaptureMode(), -1);
}

TEST_F(CaptureInterface, ASecondInitWhileCapturingReportsTheRunningCapture) {
  TestWindow window(*client_, 10, 10, 64, 48, 0x336699);
  int width = 0, height = 0;
  ASSERT_EQ(api.InitRegionCapture(0, 0, 400, 300, &width, &height), 1);
  // Mode 3 is a region; the tests here also see 0 for a window, 1 for a monitor by index and 2 for
  // the primary monitor.
  EXPECT_EQ(api.GetCaptureMode(), 3);
  // Cleared so that 400 x 300 below can only come from the second Init, which reports the region
  // and not the 64 x 48 window it was given.
  width = height = 0;
  EXPECT_EQ(api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height), 1);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 300);
  EXPECT_EQ(api.InitMonitorRegionCapture(0, 5, 5, 10, 10, &width, &height), 1);
  EXPECT_EQ(api.GetCaptureMode(), 3);
  // A cleanup is what frees the library to take a new target; without it the next Init would
  // report the region again.
  api.CleanupCapture();
  EXPECT_EQ(api.GetCaptureMode(), -1);
  // A new target after the cleanup.
  ASSERT_EQ(api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height), 1);
  EXPECT_EQ(api.GetCaptureMode(), 0);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
}

TEST_F(CaptureInterface, RegionsAreClippedToThePrimaryMonitor) {
  struct Case {
    int x, y, width, height;
    int result;  // of InitRegionCapture
    int regionX, regionY, regionWidth, regionHeight;
  };
  // A negative origin moves to 0 and the size stays: -50 with width 400 gives 0 and 400, not 350.
  // A far edge is cut instead: from 1800,1000 only 120 x 80 is left on 1920 x 1080. An origin of
  // 1920 or 1080 is already one past the last pixel and fails.
  const Case cases[] = {
      {-50, -50, 400, 300, 1, 0, 0, 400, 300},
      {1800, 1000, 400, 300, 1, 1800, 1000, 120, 80},
      {100, 50, 200, 100, 1, 100, 50, 200, 100},
      {0, 0, INT_MAX, 100, 1, 0, 0, 1920, 100},
      {0, 0, 1920, INT_MAX, 1, 0, 0, 1920, 1080},
      {1920, 0, 10, 10, 0, 0, 0, 0, 0},
      {0, 1080, 10, 10, 0, 0, 0, 0, 0},
      {0, 0, 0, 100, 0, 0, 0, 0, 0},
      {10, 10, 100, -5, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "region " << c.x << "," << c.y << " " << c.width << "x" << c.height);
    int width = -1, height = -1;
    ASSERT_EQ(api.InitRegionCapture(c.x, c.y, c.width, c.height, &width, &height), c.result);
    // A failed region Init leaves its record, in region mode.
    EXPECT_EQ(api.GetCaptureMode(), 3);
    int x, y, w, h, monitorWidth, monitorHeight;
    // Succeeds for failed cases too, because the record exists; its values are compared only when
    // Init succeeded.
    ASSERT_EQ(api.GetRegionInfo(&x, &y, &w, &h, &monitorWidth, &monitorHeight), 1);
    if (c.result == 1) {
      EXPECT_EQ(width, c.regionWidth);
      EXPECT_EQ(height, c.regionHeight);
      EXPECT_EQ(x, c.regionX);
      EXPECT_EQ(y, c.regionY);
      EXPECT_EQ(w, c.regionWidth);
      EXPECT_EQ(h, c.regionHeight);
      EXPECT_EQ(monitorWidth, 1920);
      EXPECT_EQ(monitorHeight, 1080);
      int currentWidth = 0, currentHeight = 0;
      ASSERT_EQ(api.GetCurrentSize(&currentWidth, &currentHeight), 1);
      EXPECT_EQ(currentWidth, c.regionWidth);
      EXPECT_EQ(currentHeight, c.regionHeight);
    } else {
      EXPECT_EQ(width, -1);  // nothing written on failure
      int stride = -1;
      EXPECT_EQ(api.GetBufferInfo(nullptr, nullptr, nullptr, &stride), 1);
      // The int merely serves as a 4-byte destination; there is no frame to fill it with.
      EXPECT_EQ(api.GetCapturedFrame(reinterpret_cast<uint8_t*>(&stride), 4), 0);
    }
    // Needed in each pass: a running capture would make the next Init report itself instead of
    // trying the new region.
    api.CleanupCapture();
    EXPECT_EQ(api.GetCaptureMode(), -1);
  }
}

TEST_F(CaptureInterface, MonitorRegionCapturesGiveTheirCodes) {
  // Both monitors are 960 x 1080, so the edge cases hold for either of the two.
  MonitorLayout layout(screen_->name(), {{0, 0, 960, 1080, false}, {960, 0, 960, 1080, true}});
  ASSERT_TRUE(layout.ok());
  struct Case {
    int monitor, x, y, width, height;
    int result;
  };
  // In the last row 960 - 900 leaves 60 columns and 1080 - 1000 leaves 80 rows.
  const Case cases[] = {
      {0, 0, 1920, 10, 10, -3},      // y past the bottom of the 1080-high monitor
      {1, 960, 0, 10, 10, -3},       // x past the right edge of a 960-wide monitor
      {0, 0, 0, 0, 100, -4},         // nothing left
      {7, 0, 0, 10, 10, -2},         // no such monitor
      {-1, 0, 0, 10, 10, -2},
      {1, 900, 1000, 400, 300, 1},   // clipped to 60 x 80
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "monitor " << c.monitor << " at " << c.x << "," << c.y);
    int width = 0, height = 0;
    EXPECT_EQ(api.InitMonitorRegionCapture(c.monitor, c.x, c.y, c.width, c.height, &width, &height), c.result);
    if (c.result == 1) {
      EXPECT_EQ(width, 60);
      EXPECT_EQ(height, 80);
    }
    // Runs after refused cases as well, so each row starts without a record.
    api.CleanupCapture();
  }
}

TEST_F(CaptureInterface, AHandleThatIsNoWindowLeavesAFailedWindowRecord) {
  int width = -1, height = -1;
  EXPECT_EQ(api.InitCapture(reinterpret_cast<void*>(uintptr_t{0x7fffff01}), &width, &height), 0);
  EXPECT_EQ(api.GetCaptureMode(), 0);
  int currentWidth = -1, currentHeight = -1;
  // Returns 1 with a size of 0 x 0, whereas with no record at all the call returns 0.
  EXPECT_EQ(api.GetCurrentSize(&currentWidth, &currentHeight), 1);
  EXPECT_EQ(currentWidth, 0);
  EXPECT_EQ(currentHeight, 0);
  // The failed record does not count as capturing: the next Init starts afresh.
  TestWindow window(*client_, 0, 0, 32, 16, 0x102030);
  // No cleanup comes before this Init, which is the point: a failed record must not block it.
  EXPECT_EQ(api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height), 1);
  EXPECT_EQ(width, 32);
}

TEST_F(CaptureInterface, AWindowWhoseFramesWouldPassTwoGigabytesIsRefused) {
  // 30000 * 20000 * 4 is 2,400,000,000, above the 2,147,483,647 that the int sizes of this
  // interface can hold.
  TestWindow huge(*client_, 0, 0, 30000, 20000, 0x000000);  // 2.4e9 bytes a frame
  int width = -1, height = -1;
  EXPECT_EQ(api.InitCapture(reinterpret_cast<void*>(huge.id()), &width, &height), 0);
  int frameSize = -1, stride = -1;
  // The call succeeds because a record exists, but it must describe no buffer.
  EXPECT_EQ(api.GetBufferInfo(&frameSize, nullptr, nullptr, &stride), 1);
  EXPECT_EQ(frameSize, 0);  // nothing taken on, nothing wrapped
  EXPECT_EQ(stride, 0);
}

TEST_F(CaptureInterface, PixelFormatCodesAndTheStrideTheyGive) {
  int width = 0, height = 0;
  // 1366 is chosen for its 3-byte stride: 4098 is not a multiple of 4, so padding would turn it
  // into 4100.
  ASSERT_EQ(api.InitRegionCapture(0, 0, 1366, 20, &width, &height), 1);
  int stride = 0, frameSize = 0;
  api.GetBufferInfo(&frameSize, nullptr, nullptr, &stride);
  EXPECT_EQ(stride, 1366 * 4);
  // Codes 0 to 2 are the layouts; the values on either side of that range are refused and leave
  // the format alone.
  EXPECT_EQ(api.SetPixelFormatInt(3), -2);
  EXPECT_EQ(api.SetPixelFormatInt(-1), -2);
  api.GetBufferInfo(nullptr, nullptr, nullptr, &stride);
  EXPECT_EQ(stride, 1366 * 4);  // unchanged
  EXPECT_EQ(api.SetPixelFormatInt(2), 1);
  // Stride and frame size follow the new format at once, without waiting for a frame in it.
  api.GetBufferInfo(&frameSize, nullptr, nullptr, &stride);
  EXPECT_EQ(stride, 4098);
  EXPECT_EQ(frameSize, 4098 * 20);
  EXPECT_EQ(api.SetPixelFormatInt(1), 1);
  api.GetBufferInfo(nullptr, nullptr, nullptr, &stride);
  EXPECT_EQ(stride, 1366 * 4);
  // A value other than 0 or 1 is accepted too.
  EXPECT_EQ(api.SetCursorCapture(5), 1);
  EXPECT_EQ(api.SetBorderRequired(0), 1);
}

// The threads the process runs, by id.
std::set<std::string> Threads() {
  std::set<std::string> ids;
  // Each entry in this directory is named after a thread id; the test on the first character drops
  // the two dot entries.
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ids.insert(entry->d_name);
    closedir(tasks);
  }
  return ids;
}

TEST(CaptureLibrary, AServerThatGoesAwayMidCaptureLetsCleanupReturn) {
  CaptureApi& api = Capture();
  ASSERT_TRUE(api.complete) << api.library.error();
  // A server of its own, because the shared test screen must survive for the other tests.
  auto server = std::make_unique<XvfbServer>(320, 240);
  if (!server->running()) GTEST_SKIP() << "no screen of the test's own: " << server->error();
  {
    // Init takes no display argument, so this one is in force just around the call and is over
    // before the server dies.
    ScopedDisplay display(server->name().c_str());
    int width = 0, height = 0;
    ASSERT_EQ(api.InitPrimaryMonitorCapture(&width, &height), 1);
  }
  // Proves the capture is running, so the server is lost in mid-work and not during the start.
  EXPECT_TRUE(WaitForNewFrame(api));
  server.reset();  // the worker is waiting on the connection when it dies
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Run on another thread so that this one can give up waiting if the cleanup blocks.
  std::future<void> cleanup = std::async(std::launch::async, [&api] { api.CleanupCapture(); });
  if (cleanup.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // A cleanup blocked in Xlib cannot be recovered from in this process.
    std::fprintf(stderr, "CleanupCapture still blocked 60 s after the server went away\n");
    // Returning normally would destroy the future, and one from std::async waits in its destructor
    // for the task, so the process would hang. _Exit skips destructors.
    std::_Exit(1);
  }
  int width = -1, height = -1;
  // The record must be gone even though the server could no longer answer.
  EXPECT_EQ(api.GetCurrentSize(&width, &height), 0);
}

TEST(CaptureLibrary, UnloadingItWithACaptureRunningStopsItsWorkerFirst) {
  KESTRIN_REQUIRE_SCREEN(screen);
  // With RTLD_NOLOAD a handle comes back only if the library is already loaded. The instance from
  // Capture() holds it until the process ends, and then the unloading below could not happen.
  if (dlopen(KESTRIN_CAPTURE_PATH, RTLD_NOW | RTLD_NOLOAD))
    GTEST_SKIP() << "the library is loaded already in this process (run the test on its own)";
  XClient client(screen->name());
  TestWindow window(client, 0, 0, 32, 32, 0x556677);
  // A first thread, so that a sanitizer's own helper thread, started with
  // it, is there before the count.
  std::thread([] {}).join();
  const std::set<std::string> before = Threads();
  std::set<std::string> started;
  {
    // Unloaded by its destructor at the end of this block, with the capture still running and no
    // CleanupCapture call. The export pointers stay inside the block because they are dead
    // afterwards.
    LoadedLibrary library(KESTRIN_CAPTURE_PATH);
    ASSERT_TRUE(library.loaded()) << library.error();
    auto init = library.Export<decltype(::InitCapture)>("InitCapture");
    auto info = library.Export<decltype(::GetBufferInfo)>("GetBufferInfo");
    int width = 0, height = 0;
    ASSERT_EQ(init(reinterpret_cast<void*>(window.id()), &width, &height), 1);
    int hasNew = 0;
    // Polls for up to 300 * 10 ms = 3 s. WaitForNewFrame is no use here, since it takes a
    // CaptureApi rather than a bare export.
    for (int i = 0; i < 300 && hasNew != 1; ++i) {
      info(nullptr, nullptr, &hasNew, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(hasNew, 1);
    // Threads that were not there before the load are taken as the library's own, to be looked for
    // after the unload.
    for (const std::string& id : Threads())
      if (!before.count(id)) started.insert(id);
    EXPECT_FALSE(started.empty()) << "no worker thread";
    window.Fill(0x778899);  // frames keep coming while the library goes
  }
  // A null result means that no reference keeps the library in the process.
  EXPECT_EQ(dlopen(KESTRIN_CAPTURE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "not unloaded";
  for (const std::string& id : Threads()) EXPECT_FALSE(started.count(id)) << "thread " << id << " outlived the library";
  // Changes the window once more, to give a leftover worker something to react to.
  window.Fill(0x112233);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a worker left behind would run unloaded code
}

struct LayoutCase {
  const char* name;
  std::vector<MonitorLayout::Monitor> monitors;
};
// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const LayoutCase& layout, std::ostream* out) { *out << layout.name; }

// Adds the parameter to the existing fixture through the interface class, so set-up and cleanup
// stay those of the other tests.
class CaptureMonitors : public CaptureInterface, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CaptureMonitors, FollowRandROrderAndCaptureTheirRectangles) {
  MonitorLayout layout(screen_->name(), GetParam().monitors);
  ASSERT_TRUE(layout.ok());
  // A listing made apart from the library; index, rectangle and primary flag are all held against
  // it.
  const std::vector<MonitorLayout::Monitor> listed = ListMonitors(screen_->name());
  ASSERT_EQ(api.GetMonitorCount(), static_cast<int>(listed.size()));
  ASSERT_EQ(listed.size(), GetParam().monitors.size() + 1);  // the output's own monitor stays listed
  for (size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "monitor " << i);
    int left = -1, top = -1, width = -1, height = -1, primary = -1;
    ASSERT_EQ(api.GetCaptureMonitorInfo(static_cast<int>(i), &left, &top, &width, &height, &primary), 1);
    EXPECT_EQ(left, listed[i].x);
    EXPECT_EQ(top, listed[i].y);
    EXPECT_EQ(width, listed[i].width);
    EXPECT_EQ(height, listed[i].height);
    EXPECT_EQ(primary, listed[i].primary ? 1 : 0);
    int capturedWidth = 0, capturedHeight = 0;
    ASSERT_EQ(api.InitMonitorCapture(static_cast<int>(i), &capturedWidth, &capturedHeight), 1);
    EXPECT_EQ(api.GetCaptureMode(), 1);
    EXPECT_EQ(capturedWidth, listed[i].width);
    EXPECT_EQ(capturedHeight, listed[i].height);
    // Without this the next index would report the capture of the one before it.
    api.CleanupCapture();
  }
  // The primary monitor is listed first, whatever its place on the screen.
  EXPECT_TRUE(listed[0].primary);
  int width = 0, height = 0;
  ASSERT_EQ(api.InitPrimaryMonitorCapture(&width, &height), 1);
  // The mode tells how the capture was asked for: the same monitor taken by index 0 gave mode 1.
  EXPECT_EQ(api.GetCaptureMode(), 2);
  EXPECT_EQ(width, listed[0].width);
  EXPECT_EQ(height, listed[0].height);
  api.CleanupCapture();

  const int count = api.GetMonitorCount();
  // The first index below the list and the first one past its end.
  for (int index : {-1, count}) {
    int left = 11, top = 11, w = 11, h = 11, primary = 11;
    EXPECT_EQ(api.GetCaptureMonitorInfo(index, &left, &top, &w, &h, &primary), 0);
    // Five untouched values of 11 add up to 55.
    EXPECT_EQ(left + top + w + h + primary, 55) << "written for index " << index;
    EXPECT_EQ(api.InitMonitorCapture(index, &w, &h), 0);
    // Clears whatever the refused Init left before the next index is tried.
    api.CleanupCapture();
  }
}

// The second layout puts the primary monitor in the middle with half the height, so listing by
// position would fail the test. The lambda turns the case name into the test name suffix, which
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CaptureMonitors,
    ::testing::Values(LayoutCase{"TwoPrimaryRight", {{0, 0, 960, 1080, false}, {960, 0, 960, 1080, true}}},
                      LayoutCase{"ThreePrimaryMiddle",
                                 {{0, 0, 640, 1080, false}, {640, 0, 640, 540, true}, {1280, 0, 640, 1080, false}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrin_test
