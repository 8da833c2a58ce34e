// Recording tests: windows whose colour changes on a known schedule, and the
// recorded file read back as frames with their start times.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "anim_timeline.h"

namespace recording_check {

using Clock = std::chrono::steady_clock;

// A palette whose colours lie 85 levels apart in every channel: a colour
// that went through YUV is still told apart from its neighbours.
uint32_t PaletteColour(int index);
// The palette index nearest to an R, G, B pixel, and how far it is.
int NearestPaletteIndex(const uint8_t* rgb, int* distance);

// A window painted by a thread of its own: colour 0 until `base` + 50 ms,
// then colour j from `base` + 50 ms + (j - 1) x 100 ms on. Between the samples
// of a 10 fps recording that starts at `base`, a change lies 50 ms from each.
class ScheduledWindow {
 public:
  ScheduledWindow(const std::string& display, int x, int y, int width, int height);
  ~ScheduledWindow();
  // Starts the schedule with `base` as its origin.
  void Start(Clock::time_point base);
  // Ends the schedule (the window goes) and tells when colour j was shown,
  // after the server had drawn it; colour 0 at the base.
  std::vector<Clock::time_point> Finish();

 private:
  void Run(const std::string& display, int x, int y, int width, int height);

  std::atomic<bool> ready_{false};
  std::atomic<bool> started_{false};
  std::atomic<bool> stop_{false};
  Clock::time_point base_;
  std::vector<Clock::time_point> shown_;  // written by the painter until it ends
  std::thread painter_;                   // last: starts once the rest is there
};

// A frame of the file with its start time (the timestamp it was added with).
struct TimedFrame {
  int startMs;
  int durationMs;
  std::vector<uint8_t> rgba;
};
std::vector<TimedFrame> TimedFrames(const kestrin_test::Animation& animation);
// True when every pixel has alpha 255.
bool Opaque(const std::vector<uint8_t>& rgba);

}  // namespace recording_check
