// Many plays and stops in a row with random waits, and stops that race a
// callback asking to stop: every stop releases its handle and thread (the
// leak checker and ThreadSanitizer watch the rest).
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kestrin_anim_read.h"
#include "player_support.h"
#include "test_screen.h"
#include "test_support.h"

namespace {

using player_test::CallbackLog;

class PlayerCycles : public kestrin_test::ToolkitSuite {
 protected:
  void SetUp() override { CallbackLog::Reset(); }
};

void* HandleOf(kestrin_test::XWindow window) { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }

TEST_F(PlayerCycles, PlayAndStopWithRandomWaitsAndStopsRacingTheCallback) {
  KESTRIN_REQUIRE_SCREEN(screen);
  kestrin_test::XClient client(screen->name());
  kestrin_test::TestWindow window(client, 10, 10, 16, 16, 0x204060);
  kestrin_test::TempDir dir;
  ASSERT_TRUE(player_test::WriteWithMux(dir.File("short.webp"),
                                        player_test::NoiseAnimation(16, 16, std::vector<int>(8, 10))));
  const std::u16string file = dir.WideFile("short.webp");
  auto* play = KESTRIN_EXPORT(WebP_PlayAnimFile);
  auto* stop = KESTRIN_EXPORT(WebP_StopAnimFile);
  std::mt19937 random(11);

  for (int cycle = 0; cycle < 200; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    CallbackLog::Reset();
    PlayerHandle* handle = play(file.c_str(), HandleOf(window.id()), 0, 0, cycle % 2 ? &CallbackLog::Callback : nullptr);
    ASSERT_NE(handle, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
    ASSERT_EQ(stop(handle), 1);
  }
  // The callback's 0 comes at a random frame, the stop at a random moment:
  // before, during or after the playback ends by itself.
  for (int cycle = 0; cycle < 60; ++cycle) {
    SCOPED_TRACE("racing cycle " + std::to_string(cycle));
    CallbackLog::Reset(1 + random() % 12);
    PlayerHandle* handle = play(file.c_str(), HandleOf(window.id()), 0, 0, &CallbackLog::Callback);
    ASSERT_NE(handle, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
    ASSERT_EQ(stop(handle), 1);
  }
  EXPECT_EQ(stop(nullptr), -1);
}

}  // namespace
