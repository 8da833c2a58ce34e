/*
 * Paints a window through a fixed run of colours on a thread of its own, and turns a decoded
 * recording back into start times and palette indices, so a test can set what was recorded against
 * what was shown. The constructor returns once the window is up in colour 0, Start sets the
 * schedule going, and Finish, which the destructor also calls, stops and joins the painter. Atomic
 * flags carry the signals between the two threads.
 */
#include "recording_check.h"

#include <cstdlib>

#include "test_screen.h"

namespace recording_check {

uint32_t PaletteColour(int index) {
  // Index 0..63 over the 4 x 4 x 4 levels 0, 85, 170, 255, in an order in
  // which neighbours differ in more than one channel.
  const int mixed = (index * 37) % 64;
  // 37 is odd, so the 64 indices give 64 different colours. Index 1 gives mixed 37, binary 10 01
  // 01, hence levels 170, 85, 85.
  const uint32_t r = (mixed >> 4 & 3) * 85, g = (mixed >> 2 & 3) * 85, b = (mixed & 3) * 85;
  return r << 16 | g << 8 | b;
}

int NearestPaletteIndex(const uint8_t* rgb, int* distance) {
  int best = -1, bestDistance = 1 << 30;
  for (int i = 0; i < 64; ++i) {
    const uint32_t c = PaletteColour(i);
    const int d = std::abs(rgb[0] - static_cast<int>(c >> 16)) + std::abs(rgb[1] - static_cast<int>(c >> 8 & 0xFF)) +
                  std::abs(rgb[2] - static_cast<int>(c & 0xFF));
    if (d < bestDistance) best = i, bestDistance = d;
  }
  if (distance) *distance = bestDistance;
  return best;
}

ScheduledWindow::ScheduledWindow(const std::string& display, int x, int y, int width, int height)
    : painter_([this, display, x, y, width, height] { Run(display, x, y, width, height); }) {
  while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

ScheduledWindow::~ScheduledWindow() { Finish(); }

void ScheduledWindow::Start(Clock::time_point base) {
  // Written before the flag: the painter reads base_ only after it has seen started_.
  base_ = base;
  started_ = true;
}

std::vector<Clock::time_point> ScheduledWindow::Finish() {
  stop_ = true;
  // The join comes before shown_ is read; a second call finds nothing to join.
  if (painter_.joinable()) painter_.join();
  return shown_;
}

void ScheduledWindow::Run(const std::string& display, int x, int y, int width, int height) {
  kestrin_test::XClient client(display);
  kestrin_test::TestWindow window(client, x, y, width, height, PaletteColour(0));
  ready_ = true;
  while (!started_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Stopped before any Start, base_ holds no origin, so shown_ stays empty.
  if (stop_) return;
  shown_.push_back(base_);
  for (int j = 1; !stop_ && j < 64; ++j) {
    const Clock::time_point due = base_ + std::chrono::milliseconds(50 + (j - 1) * 100);
    while (!stop_ && Clock::now() < due) std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (stop_) break;
    window.Fill(PaletteColour(j));
    shown_.push_back(Clock::now());
  }
  // Holds the last colour until the test is done with it.
  while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::vector<TimedFrame> TimedFrames(const kestrin_test::Animation& animation) {
  std::vector<TimedFrame> frames;
  int start = 0;
  for (const kestrin_test::Frame& f : animation.frames) {
    frames.push_back({start, f.durationMs, f.rgba});
    start += f.durationMs;
  }
  return frames;
}

bool Opaque(const std::vector<uint8_t>& rgba) {
  for (size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 255) return false;
  return true;
}

}  // namespace recording_check
