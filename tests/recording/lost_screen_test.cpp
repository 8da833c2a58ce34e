// The screen going away in the middle of a recording, on a screen of the
// test's own that the test kills: every recorder stops there, writes the
// frames so far and says so in its result.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "anim_timeline.h"
#include "kestrin_recording.h"
#include "recording_check.h"
#include "test_screen.h"
#include "test_support.h"

namespace {

using Recorder = decltype(&WebP_CreateWebPCreateAnimFromScreenCapture);

std::mutex callsLock;
std::condition_variable callsChanged;
int calls = 0;
int32_t CountCalls(int32_t, int32_t) {
  std::lock_guard<std::mutex> hold(callsLock);
  ++calls;
  callsChanged.notify_all();
  return 1;
}

struct LostCase {
  const char* name;
  const char* exportName;
  int32_t result;
};
void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

class LostScreen : public kestrin_test::ToolkitSuite, public testing::WithParamInterface<LostCase> {};

// A window changing colour every 100 ms, recorded for 30 s at 10 fps; after
// eight progress calls the painting stops and the server is killed. The
// recording ends soon after, with the lost-screen code, and the file holds
// the frames until then.
TEST_P(LostScreen, EndsTheRecordingAndKeepsTheFramesSoFar) {
  KESTRIN_REQUIRE_PROGRAM("Xvfb");
  auto record = reinterpret_cast<Recorder>(Export<void()>(GetParam().exportName));
  ASSERT_NE(record, nullptr);
  auto server = std::make_unique<kestrin_test::XvfbServer>(320, 240);
  ASSERT_TRUE(server->running()) << server->error();
  kestrin_test::TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  int32_t result = 0;
  {
    kestrin_test::ScopedDisplay display(server->name().c_str());
    auto window = std::make_unique<recording_check::ScheduledWindow>(server->name(), 0, 0, 64, 48);
    calls = 0;
    std::thread killer([&] {
      std::unique_lock<std::mutex> hold(callsLock);
      callsChanged.wait(hold, [] { return calls >= 8; });
      hold.unlock();
      window.reset();  // its client goes first, or Xlib would end the process
      server.reset();
    });
    window->Start(recording_check::Clock::now());
    result = record(0, 0, 64, 48, 30, 10, dir.WideFile("lost.webp").c_str(), 0, 0, &config, &CountCalls);
    {
      std::lock_guard<std::mutex> hold(callsLock);
      calls = 1000;  // a recording that ended before the eighth call
    }
    callsChanged.notify_all();
    killer.join();
  }
  EXPECT_EQ(result, GetParam().result);
  const kestrin_test::Animation animation = kestrin_test::DecodeWebP(dir.File("lost.webp"));
  ASSERT_TRUE(animation.ok);
  ASSERT_FALSE(animation.frames.empty());
  int total = 0;
  for (const kestrin_test::Frame& f : animation.frames) total += f.durationMs;
  EXPECT_LT(total, 20000) << "the recording went on without its screen";
  int distance = 0;
  recording_check::NearestPaletteIndex(animation.frames.front().rgba.data(), &distance);
  EXPECT_EQ(distance, 0) << "the first frame shows the window";
}

INSTANTIATE_TEST_SUITE_P(
    Recorders, LostScreen,
    testing::Values(LostCase{"gdi32", "WebP_CreateWebPCreateAnimFromScreenCapture", -12},
                    LostCase{"gdi24", "WebP_CreateWebPCreateAnimFromScreenCaptureXP", -12},
                    LostCase{"capture", "WebP_CreateWebPCreateAnimFromGraphicsCapture", -17}),
    [](const testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

}  // namespace
