// What the player's tests share: a callback that logs its calls, animations
// made for them, the shown frames read back from a window, and the frames
// composited over white as the window should show them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "anim_fixtures.h"
#include "kestrin_anim_read.h"
#include "test_screen.h"

namespace player_test {

using Clock = std::chrono::steady_clock;

struct CallbackCall {
  int32_t percent;
  int32_t reserved;
  Clock::time_point when;
};

// The process's one callback log: WebP_PlayAnimFile takes a plain function,
// so the log is global. Reset before each play.
class CallbackLog {
 public:
  // Forgets earlier calls; the callback returns 0 at call number `stopAt`
  // (1-based; 0: never).
  static void Reset(size_t stopAt = 0);
  // The callback to hand to WebP_PlayAnimFile.
  static int32_t Callback(int32_t percent, int32_t reserved);
  static std::vector<CallbackCall> Calls();
  static size_t Count();
  // True once at least `count` calls were made, waiting up to `timeoutMs`.
  static bool WaitForCount(size_t count, int timeoutMs);
};

// An animation file of the test: frames (R, G, B, A) and durations.
struct Animation {
  std::vector<anim_fixtures::Image> frames;
  std::vector<int> durations;
};

// `count` opaque frames of noise (any misplaced byte shows), width x height.
Animation NoiseAnimation(uint32_t width, uint32_t height, const std::vector<int>& durations);

// Writes the animation with libwebp's mux (lossless, full frames, no
// blending: identical frames stay separate frames); true when written.
bool WriteWithMux(const std::string& path, const Animation& animation);

// What the window shows of a canvas (R, G, B, A): 0xRRGGBB composited over
// white with rounding to nearest (opaque pixels as they are).
std::vector<uint32_t> OverWhite(const std::vector<uint8_t>& rgba);

// A window's canvas-sized corner read again and again on a connection of its
// own, from its first read (done when the constructor returns, so before a
// playback that starts then) until Stop(): each change of what it shows,
// with the time it was first seen. A read that equals none of the known
// images is recorded as -1.
class ShownFrames {
 public:
  ShownFrames(const std::string& displayName, kestrin_test::XWindow window, int width, int height,
              std::vector<std::vector<uint32_t>> images);
  ~ShownFrames();
  void Stop();

  struct Change {
    int image;  // index into the images, or -1
    Clock::time_point when;
  };
  const std::vector<Change>& changes() const { return changes_; }

 private:
  void Watch();

  std::string displayName_;
  kestrin_test::XWindow window_;
  int width_, height_;
  std::vector<std::vector<uint32_t>> images_;
  std::vector<Change> changes_;
  std::atomic<bool> stop_{false};
  std::promise<void> firstRead_;
  std::thread watcher_;
};

}  // namespace player_test
