// Frames of windows, monitors and regions of the test screen, as readers get
// them: by copy or borrowed, in the three layouts, across resizes, pauses,
// borrows and a window that goes away.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "capture_fixture.h"

namespace kestrin_test {
namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Colours whose three channels all differ, so a swapped or shifted byte shows.
void PaintPattern(TestWindow& window, uint32_t seed) {
  const int w = window.width(), h = window.height();
  // The seed changes the background as well as the rectangles, so a frame left over from an
  // earlier seed does not match.
  window.Fill(0x10203F ^ seed);
  for (int i = 0; i < 12; ++i) {
    const uint32_t colour = (0x9A5B17u * static_cast<uint32_t>(i + 1) + seed * 0x010305u) & 0xFFFFFFu;
    // Width and height must be at least 2, or w / 2 or h / 2 is a modulo by zero. For a 97 x 61
    // window and i = 3 the rectangle starts at 14,8 and is 40 x 22. One that runs past the edge is
    // clipped by the server.
    window.FillRect((i * 37) % w, (i * 23) % h, 1 + (i * 13) % (w / 2), 1 + (i * 7) % (h / 2), colour);
  }
}

// Passed through CopyFrameWhen's untyped context pointer, since a plain function pointer cannot
// capture anything. It must outlive that call.
struct Expected {
  std::vector<uint32_t> pixels;
  int layout;
};

bool ShowsExpected(const std::vector<uint8_t>& frame, const void* context) {
  const auto& expected = *static_cast<const Expected*>(context);
  // A frame of another size gives another pixel count and simply fails to match, so waiting across
  // a resize needs no special case.
  return FramePixels(frame, expected.layout) == expected.pixels;
}

class CaptureFrames : public CaptureOnTestScreen {
 protected:
  // The next frame that shows what the test client reads back from `drawable`.
  std::vector<uint8_t> FrameShowing(XWindow drawable, int x, int y, int width, int height, int layout) {
    // The reference is read once, before the wait, so the drawable must be painted already and
    // stay still until this returns.
    Expected expected{ReadPixels(*client_, drawable, x, y, width, height), layout};
    // An empty reference would equal an empty frame, so its size is checked first.
    EXPECT_EQ(expected.pixels.size(), static_cast<size_t>(width) * height);
    std::vector<uint8_t> frame = CopyFrameWhen(api, ShowsExpected, &expected);
    // CopyFrameWhen also returns the last refused frame when time runs out, hence the second
    // comparison.
    EXPECT_TRUE(ShowsExpected(frame, &expected)) << "no frame showed the expected content";
    return frame;
  }
};

TEST_F(CaptureFrames, AWindowArrivesPixelExactInEachLayout) {
  TestWindow window(*client_, 30, 40, 97, 61, 0x000000);
  PaintPattern(window, 1);
  int width = 0, height = 0;
  // The handle parameter carries the X window id as a pointer value.
  ASSERT_EQ(api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height), 1);
  ASSERT_EQ(width, 97);
  ASSERT_EQ(height, 61);
  uint32_t seed = 2;
  // BGRA stands at both ends so that the way back from 3 to 4 bytes per pixel is covered too.
  for (int layout : {SCRIVEL_LAYOUT_BGRA, SCRIVEL_LAYOUT_RGBA, SCRIVEL_LAYOUT_BGR, SCRIVEL_LAYOUT_BGRA}) {
    SCOPED_TRACE(::testing::Message() << "layout " << layout);
    ASSERT_EQ(api.SetPixelFormatInt(layout), 1);
    // Painting after the switch, with a fresh seed, gives the capture new content to deliver in
    // the new layout.
    PaintPattern(window, seed++);
    std::vector<uint8_t> frame = FrameShowing(window.id(), 0, 0, 97, 61, layout);
    const int bytes = layout == SCRIVEL_LAYOUT_BGR ? 3 : 4;
    ASSERT_EQ(frame.size(), static_cast<size_t>(97 * 61 * bytes));
    if (bytes == 4) {
      EXPECT_EQ(FrameAlpha(frame), std::vector<uint8_t>(97 * 61, 255));
    }
    int stride = 0, frameSize = 0, buffered = 0;
    api.GetBufferInfo(&frameSize, &buffered, nullptr, &stride);
    // In BGR a row is 97 * 3 = 291 bytes, not a multiple of 4, so row padding would show here.
    EXPECT_EQ(stride, 97 * bytes);
    EXPECT_EQ(frameSize, 97 * 61 * bytes);
  }
  int64_t counter = 0, count = 0;
  ASSERT_EQ(api.GetLastFrameTiming(&counter, &count), 1);
  EXPECT_GT(counter, 0);
  // Each of the four passes needed at least one frame of its own.
  EXPECT_GE(count, 4);
}

TEST_F(CaptureFrames, ACoveredWindowIsCapturedWhole) {
  TestWindow covered(*client_, 200, 200, 120, 90, 0x000000);
  int width = 0, height = 0;
  ASSERT_EQ(api.InitCapture(reinterpret_cast<void*>(covered.id()), &width, &height), 1);
  // Created after the capture began, so the target becomes covered while it is being captured.
  TestWindow above(*client_, 220, 210, 60, 50, 0xFFEEDD);
  // Painted while covered: the frames show the window's own pixels, not the
  // window above it.
  PaintPattern(covered, 7);
  const std::vector<uint32_t> onScreen = ReadPixels(*client_, client_->root(), 200, 200, 120, 90);
  // Row 15, column 25 of the window is screen point 225,215, inside the upper window's 220 to 279
  // by 210 to 259. This proves the cover is really there before the frames are compared with it.
  ASSERT_EQ(onScreen[15 * 120 + 25], 0xFFEEDDu);
  std::vector<uint8_t> frame = FrameShowing(covered.id(), 0, 0, 120, 90, SCRIVEL_LAYOUT_BGRA);
  EXPECT_NE(FramePixels(frame, SCRIVEL_LAYOUT_BGRA), onScreen);
  EXPECT_NE(FramePixels(frame, SCRIVEL_LAYOUT_BGRA)[15 * 120 + 25], 0xFFEEDDu);
}

TEST_F(CaptureFrames, ARegionStartsAtItsPlaceOnTheMonitor) {
  // Fills the whole screen, so the region has known, uneven content wherever it lies.
  TestWindow window(*client_, 0, 0, 1920, 1080, 0x000000);
  PaintPattern(window, 3);
  int width = 0, height = 0;
  ASSERT_EQ(api.InitRegionCapture(100, 50, 200, 100, &width, &height), 1);
  for (int layout : {SCRIVEL_LAYOUT_BGRA, SCRIVEL_LAYOUT_BGR}) {
    SCOPED_TRACE(::testing::Message() << "layout " << layout);
    ASSERT_EQ(api.SetPixelFormatInt(layout), 1);
    PaintPattern(window, 4 + static_cast<uint32_t>(layout));
    // The monitor starts at 0,0 here, so region and root window coordinates are the same.
    std::vector<uint8_t> frame = FrameShowing(client_->root(), 100, 50, 200, 100, layout);
    EXPECT_EQ(frame.size(), static_cast<size_t>(200 * 100 * (layout == SCRIVEL_LAYOUT_BGR ? 3 : 4)));
  }
}

TEST_F(CaptureFrames, AResizedWindowGivesFramesOfItsNewSize) {
  TestWindow window(*client_, 0, 0, 800, 600, 0x000000);
  PaintPattern(window, 5);
  int width = 0, height = 0;
  ASSERT_EQ(api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height), 1);
  // Waiting for a frame of the old size makes sure the resize hits a capture that is already
  // delivering.
  FrameShowing(window.id(), 0, 0, 800, 600, SCRIVEL_LAYOUT_BGRA);
  window.Resize(1024, 768);
  PaintPattern(window, 6);
  std::vector<uint8_t> frame = FrameShowing(window.id(), 0, 0, 1024, 768, SCRIVEL_LAYOUT_BGRA);
  EXPECT_EQ(frame.size(), 1024u * 768u * 4u);
  int currentWidth = 0, currentHeight = 0;
  // The current size must follow the window; width and height still hold what Init reported.
  api.GetCurrentSize(&currentWidth, &currentHeight);
  EXPECT_EQ(currentWidth, 1024);
  EXPECT_EQ(currentHeight, 768);
}

TEST_F(CaptureFrames, AMonitorRegionKeepsItsSizeWhenTheMonitorChanges) {
  MonitorLayout layout(screen_->name(), {{0, 0, 960, 1080, true}, {960, 0, 960, 1080, false}});
  ASSERT_TRUE(layout.ok());
  TestWindow window(*client_, 0, 0, 1920, 1080, 0x000000);
  PaintPattern(window, 8);
  int width = 0, height = 0;
  ASSERT_EQ(api.InitMonitorRegionCapture(1, 10, 20, 300, 200, &width, &height), 1);  // index 1: the second set
  // The monitor starts at x = 960, so region x 10 is root x 970.
  FrameShowing(client_->root(), 970, 20, 300, 200, SCRIVEL_LAYOUT_BGRA);
  // The region ends at 310,220 within the monitor, which still fits in 800 x 900, and the origin
  // stays at 960,0. So neither its size nor its place may change.
  layout.Set(1, {960, 0, 800, 900, false});
  PaintPattern(window, 9);
  FrameShowing(client_->root(), 970, 20, 300, 200, SCRIVEL_LAYOUT_BGRA);
  int currentWidth = 0, currentHeight = 0;
  api.GetCurrentSize(&currentWidth, &currentHeight);
  EXPECT_EQ(currentWidth, 300);
  EXPECT_EQ(currentHeight, 200);
}

TEST_F(CaptureFrames, AChangeDuringABorrowArrivesAfterTheRelease) {
  TestWindow window(*client_, 50, 50, 64, 32, 0x112233);
  int width = 0, height = 0;
  ASSERT_EQ(api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height), 1);
  // This only looks at the flag, so the frame is still unread for the borrow below.
  ASSERT_TRUE(WaitForNewFrame(api));
  int stride = 0, size = 0;
  uint8_t* borrowed = api.GetCapturedFramePtr(&stride, &size);
  ASSERT_NE(borrowed, nullptr);
  ASSERT_EQ(stride, 64 * 4);
  ASSERT_EQ(size, 64 * 32 * 4);
  // A copy to hold against the same memory later, while the borrow is still open.
  const std::vector<uint8_t> before(borrowed, borrowed + size);
  EXPECT_EQ(FramePixels(before, SCRIVEL_LAYOUT_BGRA)[0], 0x112233u);

  // One change, then the window stands still.
  window.Fill(0x445566);
  // Long enough for the change to be captured while the borrow is held; it must not be written
  // into the borrowed buffer.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(std::vector<uint8_t>(borrowed, borrowed + size), before) << "borrowed bytes changed";
  EXPECT_EQ(api.GetCapturedFramePtr(nullptr, nullptr), nullptr) << "a second borrow before the release";
  int hasNew = -1;
  api.GetBufferInfo(nullptr, nullptr, &hasNew, nullptr);
  // The change is not announced while the borrow is open.
  EXPECT_EQ(hasNew, 0);

  api.ReleaseCapturedFrame();
  // There is no wait after the release: the window stands still, so the change made during the
  // borrow must be ready at once.
  api.GetBufferInfo(nullptr, nullptr, &hasNew, nullptr);
  EXPECT_EQ(hasNew, 1);
  uint8_t* next = api.GetCapturedFramePtr(&stride, &size);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(FramePixels(std::vector<uint8_t>(next, next + size), SCRIVEL_LAYOUT_BGRA),
            std::vector<uint32_t>(64 * 32, 0x445566u));
  // Every successful borrow needs its release before another frame can be borrowed.
  api.ReleaseCapturedFrame();
}

TEST_F(CaptureFrames, AShortDestinationGetsTheNegativeSizeAndTheFrameStays) {
  TestWindow window(*client_, 0, 0, 40, 30, 0x0A0B0C);
  int width = 0, height = 0;
  ASSERT_EQ(api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height), 1);
  ASSERT_EQ(api.SetPixelFormatInt(SCRIVEL_LAYOUT_BGR), 1);
  window.Fill(0x0D0E0F);
  Expected expected{std::vector<uint32_t>(40 * 30, 0x0D0E0Fu), SCRIVEL_LAYOUT_BGR};
  // Wait for a frame in the 3-byte layout, then read it with a short
  // destination first. The first such frame may still show the old colour if
  // it was taken before the fill reached the server; then the next one is read.
  std::vector<uint8_t> destination(40 * 30 * 3);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  bool shown = false;
  while (!shown && Clock::now() < deadline) {
    int buffered = 0, hasNew = 0;
    api.GetBufferInfo(nullptr, &buffered, &hasNew, nullptr);
    // A frame taken before the format switch holds 40 * 30 * 4 = 4800 bytes rather than 3600 and
    // is passed over.
    if (buffered != 40 * 30 * 3 || hasNew != 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    // One byte short, 3599, gives -3600: the negative result tells the caller the size it needs.
    ASSERT_EQ(api.GetCapturedFrame(destination.data(), 40 * 30 * 3 - 1), -(40 * 30 * 3));
    // This read follows with no wait for a new frame, so it succeeds only if the short one left
    // the frame unread.
    ASSERT_EQ(api.GetCapturedFrame(destination.data(), 40 * 30 * 3), 1) << "the short read took the frame";
    shown = ShowsExpected(destination, &expected);
  }
  EXPECT_TRUE(shown) << "no 3-byte frame showed the fill";
}

TEST_F(CaptureFrames, WithoutNewFramesAReaderWaitsAboutFiftyMilliseconds) {
  TestWindow window(*client_, 0, 0, 16, 16, 0x203040);
  int width = 0, height = 0;
  ASSERT_EQ(api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height), 1);
  std::vector<uint8_t> frame = CopyFrameWhen(api, nullptr, nullptr);
  ASSERT_FALSE(frame.empty());
  // Nothing changes any more.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Drains what is still unread. The loop has no body because the read does the work, and it ends
  // at the first result other than 1.
  while (api.GetCapturedFrame(frame.data(), static_cast<int>(frame.size())) == 1) {
  }
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    EXPECT_EQ(api.GetCapturedFrame(frame.data(), static_cast<int>(frame.size())), 0);
    const long long waited = MillisecondsSince(start);
    // The elapsed time is cut to whole milliseconds, so a wait of 49.9 ms counts as 49. The upper
    // limit is wide to allow for a busy machine.
    EXPECT_GE(waited, 49);
    EXPECT_LT(waited, 1000);
  }
}

TEST_F(CaptureFrames, PausedTheUnreadFrameIsHandedOutThenNothingUntilResumed) {
  TestWindow window(*client_, 0, 0, 24, 24, 0x010203);
  int width = 0, height = 0;
  ASSERT_EQ(api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height), 1);
  // A frame must be waiting before the pause, since the first read below expects exactly that one.
  ASSERT_TRUE(WaitForNewFrame(api));
  api.PauseCapture();
  // Many changes while paused, more than the pool has buffers.
  for (uint32_t i = 0; i < 20; ++i) {
    window.Fill(0x100000 + i);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<uint8_t> frame(24 * 24 * 4);
  EXPECT_EQ(api.GetCapturedFrame(frame.data(), static_cast<int>(frame.size())), 1);
  // Still the colour from before the pause: none of the 20 later fills may replace the unread
  // frame.
  EXPECT_EQ(FramePixels(frame, SCRIVEL_LAYOUT_BGRA)[0], 0x010203u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(api.GetCapturedFrame(frame.data(), static_cast<int>(frame.size())), 0);
  // Resumed, the capture goes on: the last change shows without a further one.
  api.ResumeCapture();
  // The last fill was i = 19, which is 0x13, hence 0x100013.
  Expected last{std::vector<uint32_t>(24 * 24, 0x100013u), SCRIVEL_LAYOUT_BGRA};
  EXPECT_TRUE(ShowsExpected(CopyFrameWhen(api, ShowsExpected, &last), &last));
}

TEST_F(CaptureFrames, AfterTheWindowIsDestroyedReadersGetNothing) {
  TestWindow window(*client_, 0, 0, 20, 20, 0x405060);
  int width = 0, height = 0;
  ASSERT_EQ(api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height), 1);
  // With no accept function the first frame is taken; its size also sets the reader's buffer.
  std::vector<uint8_t> frame = CopyFrameWhen(api, nullptr, nullptr);
  ASSERT_EQ(frame.size(), 20u * 20u * 4u);

  // A reader kept busy by a changing window while the window goes away.
  std::atomic<bool> gone{false};
  // Stays at -1 if the reader gives up, which the check after the join tells apart from a time of
  // 0 ms or more.
  std::atomic<long long> returnedAfter{-1};
  // Not atomic, yet free of a race: it is written before gone is set and read only after gone is
  // seen true. Setting gone first would break that.
  Clock::time_point destroyedAt;
  std::thread reader([&] {
    std::vector<uint8_t> bytes(frame.size());
    // The limit makes the thread end even if 0 never comes, so the join cannot hang.
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < giveUp) {
      const int result = api.GetCapturedFrame(bytes.data(), static_cast<int>(bytes.size()));
      // A 0 before the window goes is just a wait that ran out, and a 1 afterwards may be a last
      // unread frame; neither ends the loop.
      if (gone && result == 0) {
        returnedAfter = MillisecondsSince(destroyedAt);
        return;
      }
    }
  });
  for (uint32_t i = 0; i < 40; ++i) {
    // Alternates between two colours so that each fill is a real change and keeps frames coming,
    // for about 200 ms in all.
    window.Fill(0x405060 + (i & 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  destroyedAt = Clock::now();
  gone = true;
  window.Destroy();
  reader.join();
  EXPECT_GE(returnedAfter, 0) << "the reader never returned 0";
  EXPECT_LT(returnedAfter, 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the close has reached the library
  const auto start = Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(api.GetCapturedFrame(frame.data(), static_cast<int>(frame.size())), 0);
  EXPECT_EQ(api.GetCapturedFramePtr(nullptr, nullptr), nullptr);
  // Three calls at once, not three waits of 50 ms.
  EXPECT_LT(MillisecondsSince(start), 100);
}

TEST_F(CaptureFrames, AMonitorThatGoesAwayEndsItsCapture) {
  // Held by pointer so that the monitors can be removed in the middle of the test.
  auto layout = std::make_unique<MonitorLayout>(screen_->name(), std::vector<MonitorLayout::Monitor>{
                                                                     {0, 0, 960, 1080, true}, {960, 0, 960, 1080, false}});
  ASSERT_TRUE(layout->ok());
  int width = 0, height = 0;
  ASSERT_EQ(api.InitMonitorCapture(1, &width, &height), 1);
  ASSERT_EQ(width, 960);
  // Shows the capture was delivering before its monitor is taken away.
  std::vector<uint8_t> frame = CopyFrameWhen(api, nullptr, nullptr);
  ASSERT_FALSE(frame.empty());
  layout.reset();  // the monitors are deleted
  // While the capture runs, an Init reports it; once it has ended, an Init
  // starts afresh, here on the one monitor left, the whole screen.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // A width of 960 means the old capture is still being reported; the loop polls until the width
  // changes or five seconds pass.
  while (width == 960 && Clock::now() < deadline) {
    ASSERT_EQ(api.InitPrimaryMonitorCapture(&width, &height), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(width, 1920);
}

TEST_F(CaptureFrames, CursorCaptureDrawsThePointerIntoFrames) {
  TestWindow window(*client_, 300, 300, 100, 100, 0x204060);
  // Screen point 350,350 is 50,50 in the window, its middle, so the pointer lies well inside the
  // captured area.
  XWarpPointer(client_->display(), 0, client_->root(), 0, 0, 0, 0, 350, 350);
  client_->Sync();
  int width = 0, height = 0;
  ASSERT_EQ(api.InitCapture(reinterpret_cast<void*>(window.id()), &width, &height), 1);
  const Expected plain{std::vector<uint32_t>(100 * 100, 0x204060u), SCRIVEL_LAYOUT_BGRA};
  // The pointer is already over the window, so a plain frame shows it is left out until asked for.
  EXPECT_TRUE(ShowsExpected(CopyFrameWhen(api, ShowsExpected, &plain), &plain));

  ASSERT_EQ(api.SetCursorCapture(1), 1);
  // One step away from the first colour, so frames from before this fill can be told apart.
  window.Fill(0x204061);
  auto drawsPointer = [](const std::vector<uint8_t>& frame, const void*) {
    std::vector<uint32_t> pixels = FramePixels(frame, SCRIVEL_LAYOUT_BGRA);
    size_t other = 0;
    for (uint32_t p : pixels) other += p != 0x204061u;
    // A frame with the old fill differs in all 10000 pixels and is refused by the upper limit; a
    // frame without the pointer differs in none and is refused by the lower one.
    return !pixels.empty() && other > 0 && other < 2000;
  };
  std::vector<uint8_t> frame = CopyFrameWhen(api, drawsPointer, nullptr);
  EXPECT_TRUE(drawsPointer(frame, nullptr)) << "no pointer in the frames";

  ASSERT_EQ(api.SetCursorCapture(0), 1);
  // Back to the first colour, so the same plain expectation serves again and a leftover pointer
  // would spoil the match.
  window.Fill(0x204060);
  EXPECT_TRUE(ShowsExpected(CopyFrameWhen(api, ShowsExpected, &plain), &plain));
}

}  // namespace
}  // namespace kestrin_test
