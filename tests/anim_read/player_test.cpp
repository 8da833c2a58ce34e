// WebP_PlayAnimFile and WebP_StopAnimFile: start-up codes, one playback at a
// time, stops by handle, by null and by the callback, the callback's
// percents, and frames that do not decode.
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "anim_fixtures.h"
#include "kernel/threads.h"
#include "kestrin_anim_read.h"
#include "player_support.h"
#include "test_screen.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;
using player_test::CallbackLog;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

void* HandleOf(kestrin_test::XWindow window) { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }

// Every test plays into a 16 x 16 window of its own on the test screen.
class Player : public kestrin_test::ToolkitSuite {
 protected:
  void SetUp() override {
    CallbackLog::Reset();
    std::string why;
    screen_ = kestrin_test::TestScreen(&why);
    if (!screen_) GTEST_SKIP() << "no test screen: " << why;
    client_ = std::make_unique<kestrin_test::XClient>(screen_->name());
    window_ = std::make_unique<kestrin_test::TestWindow>(*client_, 10, 10, 16, 16, 0x204060);
  }
  kestrin_test::XWindow window() const { return window_->id(); }

  static PlayerHandle* Play(const std::u16string& file, kestrin_test::XWindow window,
                            ProgressCallback callback = &CallbackLog::Callback) {
    return KESTRIN_EXPORT(WebP_PlayAnimFile)(file.c_str(), HandleOf(window), 0, 0, callback);
  }
  static int32_t Stop(PlayerHandle* handle) { return KESTRIN_EXPORT(WebP_StopAnimFile)(handle); }

  // A small opaque animation of `frames` frames of `ms` each, in the test's folder.
  std::u16string MakeAnimation(const std::string& name, size_t frames, int ms) {
    EXPECT_TRUE(player_test::WriteWithMux(dir_.File(name),
                                          player_test::NoiseAnimation(16, 16, std::vector<int>(frames, ms))));
    return dir_.WideFile(name);
  }

  const kestrin_test::XvfbServer* screen_ = nullptr;
  std::unique_ptr<kestrin_test::XClient> client_;
  std::unique_ptr<kestrin_test::TestWindow> window_;
  TempDir dir_;
};

std::vector<uint8_t> StillWebP() {
  std::vector<uint8_t> rgba(8 * 8 * 4, 200);
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), 8, 8, 32, &encoded);
  std::vector<uint8_t> bytes(encoded, encoded + size);
  WebPFree(encoded);
  return bytes;
}

TEST_F(Player, StartUpFailuresReachTheLineAndTheCallbackAndLeaveThePlayerFree) {
  kestrin_test::TestWindow gone(*client_, 60, 10, 32, 32, 0x204060);
  const kestrin_test::XWindow goneId = gone.id();
  gone.Destroy();
  const std::u16string good = MakeAnimation("good.webp", 3, 100);
  const std::vector<uint8_t> animation = kestrin_test::ReadBytes(dir_.File("good.webp"));
  // Header and canvas only: the features say animated, the decoder finds no frames.
  const std::vector<uint8_t> headerOnly(animation.begin(), animation.begin() + 30);

  const struct {
    const char* name;
    std::function<void(const std::string&)> write;
    kestrin_test::XWindow window;
    int32_t code;
    const char* line;
  } cases[] = {
      {"empty file", [](const std::string& p) { kestrin_test::WriteBytes(p, {}); }, window(), -1,
       "\"Error filesize = 0\" = Error filesize = 0"},
      {"missing file", [](const std::string&) {}, window(), -2,
       "\"Error in WebPGetFeaturesInternal function\" = Error in WebPGetFeaturesInternal function"},
      {"not WebP", [](const std::string& p) { kestrin_test::WriteText(p, "GIF89a, or so it says"); }, window(), -2,
       "\"Error in WebPGetFeaturesInternal function\" = Error in WebPGetFeaturesInternal function"},
      {"still WebP", [](const std::string& p) { kestrin_test::WriteBytes(p, StillWebP()); }, window(), -3,
       "\"No animation file!\" = No animation file!"},
      {"header only", [&](const std::string& p) { kestrin_test::WriteBytes(p, headerOnly); }, window(), -4,
       "\"Error in WebPAnimDecoderNew function\" = Error in WebPAnimDecoderNew function"},
      {"window gone", [&](const std::string& p) { kestrin_test::WriteBytes(p, animation); }, goneId, -7,
       "\"Error creating the window's drawing surface\" = Error creating the window's drawing surface"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File("case" + std::to_string(index++) + ".webp");
    c.write(path);
    const std::u16string name = kestrin_test::Wide(path);
    CallbackLog::Reset();
    CaptureStdout();
    PlayerHandle* handle = Play(name, c.window);
    const std::string output = GetCapturedStdout();
    EXPECT_EQ(handle, nullptr);
    const std::vector<player_test::CallbackCall> calls = CallbackLog::Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].percent, c.code);
    EXPECT_EQ(calls[0].reserved, 0);
    EXPECT_NE(output.find(std::string(c.line) + "\r\n"), std::string::npos) << output;
    // Nothing is left playing: a new play starts at once.
    PlayerHandle* next = Play(good, window(), nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Stop(next), 1);
  }
}

TEST_F(Player, ASecondPlayWhileOnePlaysGetsNullAndTheFirstGoesOn) {
  kestrin_test::TestWindow other(*client_, 60, 10, 32, 32, 0x204060);
  const std::u16string file = MakeAnimation("a.webp", 4, 100);
  PlayerHandle* first = Play(file, window());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->status, 0);
  EXPECT_EQ(Play(file, other.id(), nullptr), nullptr);
  const size_t seen = CallbackLog::Count();
  EXPECT_TRUE(CallbackLog::WaitForCount(seen + 3, 5000)) << "the first playback stopped";
  EXPECT_EQ(Stop(first), 1);
  // Stop returns once the thread has ended: no call comes after it.
  const size_t afterStop = CallbackLog::Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(CallbackLog::Count(), afterStop);
}

TEST_F(Player, StopWithNothingPlayingIsMinusOne) {
  const std::u16string file = MakeAnimation("a.webp", 2, 50);
  EXPECT_EQ(Stop(nullptr), -1);
  // A record that no play handed out is not touched.
  PlayerHandle stranger = {};
  EXPECT_EQ(Stop(&stranger), -1);
  PlayerHandle* handle = Play(file, window());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Stop(&stranger), -1) << "a stranger's stop";
  EXPECT_TRUE(CallbackLog::WaitForCount(CallbackLog::Count() + 2, 5000)) << "and playback goes on";
  EXPECT_EQ(Stop(handle), 1);
  EXPECT_EQ(Stop(nullptr), -1);
}

TEST_F(Player, ANullStopEndsPlaybackByItselfAndItsHandleIsReclaimedLater) {
  const std::u16string file = MakeAnimation("a.webp", 4, 100);
  PlayerHandle* first = Play(file, window());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Stop(nullptr), -2);
  EXPECT_EQ(WaitForSingleObject(first->thread, 5000), WAIT_OBJECT_0) << "the thread did not end by itself";
  const size_t ended = CallbackLog::Count();

  // The player is free again; reclaiming the old handle leaves the new playback alone.
  PlayerHandle* second = Play(file, window());
  ASSERT_NE(second, nullptr);
  EXPECT_GT(CallbackLog::Count(), ended);
  EXPECT_EQ(Stop(first), 1);
  EXPECT_TRUE(CallbackLog::WaitForCount(CallbackLog::Count() + 3, 5000)) << "the second playback stopped";
  EXPECT_EQ(Stop(second), 1);
  EXPECT_EQ(Stop(nullptr), -1);
}

TEST_F(Player, TheCallbackCountsEachPassFromTheStart) {
  const std::u16string file = MakeAnimation("ten.webp", 10, 100);
  PlayerHandle* handle = Play(file, window());
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(CallbackLog::WaitForCount(23, 15000));
  EXPECT_EQ(Stop(handle), 1);
  const std::vector<player_test::CallbackCall> calls = CallbackLog::Calls();
  ASSERT_GE(calls.size(), 23u);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].percent, static_cast<int32_t>(10 * (i % 10 + 1))) << "call " << i;
    EXPECT_EQ(calls[i].reserved, 0);
  }
}

TEST_F(Player, ACallbackReturningZeroEndsPlaybackOnceThatFramesTimeIsOver) {
  const player_test::Animation animation = player_test::NoiseAnimation(16, 16, {800, 800, 800, 800, 800});
  ASSERT_TRUE(player_test::WriteWithMux(dir_.File("a.webp"), animation));
  const std::u16string file = dir_.WideFile("a.webp");
  CallbackLog::Reset(3);
  PlayerHandle* handle = Play(file, window());
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(CallbackLog::WaitForCount(3, 10000));
  const player_test::Clock::time_point asked = CallbackLog::Calls()[2].when;

  // The third frame is still shown for its time: the thread waits it out.
  std::this_thread::sleep_until(asked + std::chrono::milliseconds(150));
  EXPECT_EQ(WaitForSingleObject(handle->thread, 0), WAIT_TIMEOUT) << "ended before the frame's time was over";
  ASSERT_EQ(WaitForSingleObject(handle->thread, 10000), WAIT_OBJECT_0) << "did not end by itself";
  EXPECT_GE(player_test::Clock::now() - asked, std::chrono::milliseconds(300));
  EXPECT_EQ(CallbackLog::Count(), 3u);
  std::vector<uint32_t> third(animation.frames[2].rgba.size() / 4);
  for (size_t i = 0; i < third.size(); ++i)
    third[i] = animation.frames[2].rgba[i * 4] << 16 | animation.frames[2].rgba[i * 4 + 1] << 8 |
               animation.frames[2].rgba[i * 4 + 2];
  EXPECT_EQ(kestrin_test::ReadPixels(*client_, window(), 0, 0, 16, 16), third) << "the last frame shown";

  // Nothing plays: a new play starts, and the ended handle is still released by its stop.
  PlayerHandle* next = Play(file, window(), nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(Stop(next), 1);
  EXPECT_EQ(Stop(handle), 1);
}

// The playing flag is 1 again once a later play has started; the playback
// that its callback stopped still ends after its frame.
TEST_F(Player, APlaybackStoppedByItsCallbackStaysStoppedUnderALaterPlay) {
  const std::u16string file = MakeAnimation("a.webp", 3, 1500);
  CallbackLog::Reset(1);
  PlayerHandle* first = Play(file, window());
  ASSERT_NE(first, nullptr);
  PlayerHandle* second = Play(file, window(), nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(WaitForSingleObject(first->thread, 0), WAIT_TIMEOUT) << "the first frame's time was cut short";
  EXPECT_EQ(WaitForSingleObject(first->thread, 5000), WAIT_OBJECT_0) << "the first playback went on";
  EXPECT_EQ(CallbackLog::Count(), 1u);
  EXPECT_EQ(Stop(first), 1);
  EXPECT_EQ(Stop(second), 1);
}

TEST_F(Player, AWindowThatGoesAwayLeavesPlaybackRunningUntilStopped) {
  const std::u16string file = MakeAnimation("a.webp", 4, 50);
  PlayerHandle* handle = Play(file, window());
  ASSERT_NE(handle, nullptr);
  window_->Destroy();
  EXPECT_TRUE(CallbackLog::WaitForCount(CallbackLog::Count() + 6, 5000)) << "playback ended with the window";
  EXPECT_EQ(Stop(handle), 1);
}

// Unloading the toolkit stops what it started: a process that unloads it
// while a playback runs lives on. (The process's X connection is kept for its
// life on purpose, so the leak checker is not asked.)
TEST_F(Player, UnloadingTheToolkitStopsItsPlayback) {
  MakeAnimation("a.webp", 4, 30);
  const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") +
                              KESTRIN_PLAYER_UNLOAD_PROBE + "' '" + KESTRIN_TOOLKIT_PATH + "' '" +
                              dir_.File("a.webp") + "' " + std::to_string(window());
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command << " ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

TEST_F(Player, FramesThatDoNotDecodeEndThePass) {
  const player_test::Animation animation = player_test::NoiseAnimation(16, 16, {60, 60, 60, 60});
  const std::vector<uint8_t> bytes = anim_fixtures::MakeWithMux(animation.frames, animation.durations);
  ASSERT_FALSE(bytes.empty());

  // The third frame is broken: every pass shows two frames and starts again.
  kestrin_test::WriteBytes(dir_.File("third.webp"), anim_fixtures::CorruptFrame(bytes, 2));
  const std::u16string third = dir_.WideFile("third.webp");
  PlayerHandle* handle = Play(third, window());
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(CallbackLog::WaitForCount(9, 10000));
  EXPECT_EQ(Stop(handle), 1);
  const std::vector<player_test::CallbackCall> calls = CallbackLog::Calls();
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].percent, static_cast<int32_t>(25 * (i % 3 + 1))) << i;

  // The first frame is broken: a pass would show nothing, again and again,
  // so playback ends by itself after one try.
  kestrin_test::WriteBytes(dir_.File("first.webp"), anim_fixtures::CorruptFrame(bytes, 0));
  const std::u16string first = dir_.WideFile("first.webp");
  CallbackLog::Reset();
  handle = Play(first, window());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(WaitForSingleObject(handle->thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(CallbackLog::Count(), 1u);
  PlayerHandle* next = Play(third, window(), nullptr);
  ASSERT_NE(next, nullptr) << "the player stayed taken";
  EXPECT_EQ(Stop(next), 1);
  EXPECT_EQ(Stop(handle), 1);
}

}  // namespace
