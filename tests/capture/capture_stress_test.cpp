// Readers on four threads (copying, borrowing, asking for buffer details, and
// for the mode and the region while an Init sets them) while the controlling
// thread sets captures of a window and of a region up and cleans them up a
// thousand times and switches layouts, on a window that changes all the time. Run
// under ThreadSanitizer and AddressSanitizer, it shows races, use after free
// and leaks; plainly run, crashes, deadlocks and wrong answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "capture_api.h"
#include "test_screen.h"

#include <X11/Xlib.h>

namespace kestrin_test {
namespace {

constexpr int kCycles = 1000;
constexpr int kWidth = 48;
constexpr int kHeight = 32;

TEST(CaptureStress, ReadersSurviveInitCleanupCyclesAndLayoutSwitches) {
  KESTRIN_REQUIRE_SCREEN(screen);
  CaptureApi& api = Capture();
  ASSERT_TRUE(api.complete) << api.library.error();
  XClient client(screen->name());
  TestWindow window(client, 0, 0, kWidth, kHeight, 0x102030);

  std::atomic<bool> done{false};
  std::atomic<long> copied{0}, borrowed{0}, wrongResults{0};
  const size_t largest = size_t{kWidth} * kHeight * 4;

  // The window changes for as long as the test runs, on a client of its own.
  std::thread painter([&] {
    XClient own(screen->name());
    uint32_t colour = 0;
    while (!done) {
      XSetWindowBackground(own.display(), window.id(), colour++ & 0xFFFFFF);
      XClearWindow(own.display(), window.id());
      own.Sync();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::thread copier([&] {
    std::vector<uint8_t> bytes(largest);
    while (!done) {
      const int result = api.GetCapturedFrame(bytes.data(), static_cast<int>(bytes.size()));
      if (result == 1) ++copied;
      // A frame never exceeds the largest layout's size.
      if (result < -static_cast<int>(largest)) ++wrongResults;
    }
  });
  std::thread borrower([&] {
    while (!done) {
      int stride = 0, size = 0;
      const uint8_t* frame = api.GetCapturedFramePtr(&stride, &size);
      if (!frame) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        continue;
      }
      // Every byte is read while borrowed, even when the capture is cleaned up meanwhile.
      unsigned sum = 0;
      for (int i = 0; i < size; ++i) sum += frame[i];
      if (size <= 0 || static_cast<size_t>(size) > largest || sum == 0xFFFFFFFFu) ++wrongResults;
      ++borrowed;
      api.ReleaseCapturedFrame();
    }
  });
  std::thread inspector([&] {
    while (!done) {
      int frameSize = 0, buffered = 0, hasNew = 0, stride = 0;
      if (api.GetBufferInfo(&frameSize, &buffered, &hasNew, &stride) == 1) {
        if (hasNew < -1 || hasNew > 1 || frameSize < 0 || static_cast<size_t>(frameSize) > largest) ++wrongResults;
      }
      int64_t counter = 0, count = 0;
      api.GetLastFrameTiming(&counter, &count);
      // Often enough to meet every state, without taking a small machine's cores.
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });

  std::thread modeReader([&] {
    while (!done) {
      const int mode = api.GetCaptureMode();
      if (mode < -1 || mode > 3) ++wrongResults;
      int x = -1, y = -1, width = -1, height = -1, monitorWidth = -1, monitorHeight = -1;
      if (api.GetRegionInfo(&x, &y, &width, &height, &monitorWidth, &monitorHeight) == 1 &&
          (x < 0 || y < 0 || width < 0 || width > monitorWidth || height < 0 || height > monitorHeight))
        ++wrongResults;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  int started = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    int width = 0, height = 0;
    // Every other capture is of the region the window covers.
    const int init = cycle % 2 ? api.InitRegionCapture(0, 0, kWidth, kHeight, &width, &height)
                               : api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height);
    if (init == 1) ++started;
    EXPECT_EQ(api.SetPixelFormatInt(cycle % 3), 1);
    if (cycle % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let frames through
    EXPECT_EQ(api.SetPixelFormatInt((cycle + 1) % 3), 1);
    api.CleanupCapture();
  }
  done = true;
  for (std::thread* t : {&painter, &copier, &borrower, &inspector, &modeReader}) t->join();

  EXPECT_EQ(started, kCycles);
  EXPECT_EQ(wrongResults, 0);
  // Frames did reach the readers along the way.
  EXPECT_GT(copied + borrowed, 0);
  EXPECT_EQ(api.GetCaptureMode(), -1);
}

}  // namespace
}  // namespace kestrin_test
