/*
 * Gives the player tests a callback that logs its calls, animations of opaque noise, and a thread
 * that records which known image a window shows. The log is one process-wide state behind a mutex,
 * so it must be reset before each playback or earlier calls still count. The watcher appends its
 * changes without a lock, so read them only after Stop has joined it.
 */
#include "player_support.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <condition_variable>
#include <mutex>

#include "test_support.h"

namespace player_test {
namespace {

struct LogState {
  std::mutex lock;
  std::condition_variable called;
  std::vector<CallbackCall> calls;
  size_t stopAt = 0;
};

LogState& Log() {
  static LogState state;
  return state;
}

}  // namespace

void CallbackLog::Reset(size_t stopAt) {
  std::lock_guard<std::mutex> hold(Log().lock);
  Log().calls.clear();
  Log().stopAt = stopAt;
}

int32_t CallbackLog::Callback(int32_t percent, int32_t reserved) {
  LogState& log = Log();
  std::lock_guard<std::mutex> hold(log.lock);
  log.calls.push_back({percent, reserved, Clock::now()});
  log.called.notify_all();
  // The count includes this call: with stopAt 3 the answers are 1, 1, 0, then 1 again if calls go
  // on. A stopAt of 0 never matches.
  return log.calls.size() == log.stopAt ? 0 : 1;
}

std::vector<CallbackCall> CallbackLog::Calls() {
  std::lock_guard<std::mutex> hold(Log().lock);
  return Log().calls;
}

size_t CallbackLog::Count() {
  std::lock_guard<std::mutex> hold(Log().lock);
  return Log().calls.size();
}

bool CallbackLog::WaitForCount(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> hold(Log().lock);
  // The condition is tested before waiting, so calls already logged count; a timeout gives false.
  return Log().called.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                               [&] { return Log().calls.size() >= count; });
}

Animation NoiseAnimation(uint32_t width, uint32_t height, const std::vector<int>& durations) {
  Animation animation;
  animation.durations = durations;
  for (size_t i = 0; i < durations.size(); ++i) {
    const std::vector<uint32_t> noise = kestrin_test::NoisePixels(size_t{width} * height, static_cast<uint32_t>(i + 1));
    anim_fixtures::Image image{width, height, std::vector<uint8_t>(noise.size() * 4)};
    for (size_t p = 0; p < noise.size(); ++p) {
      image.rgba[p * 4] = static_cast<uint8_t>(noise[p] >> 16);
      image.rgba[p * 4 + 1] = static_cast<uint8_t>(noise[p] >> 8);
      image.rgba[p * 4 + 2] = static_cast<uint8_t>(noise[p]);
      image.rgba[p * 4 + 3] = 255;
    }
    animation.frames.push_back(std::move(image));
  }
  return animation;
}

bool WriteWithMux(const std::string& path, const Animation& animation) {
  const std::vector<uint8_t> bytes = anim_fixtures::MakeWithMux(animation.frames, animation.durations);
  if (bytes.empty()) return false;
  kestrin_test::WriteBytes(path, bytes);
  return true;
}

std::vector<uint32_t> OverWhite(const std::vector<uint8_t>& rgba) {
  std::vector<uint32_t> shown(rgba.size() / 4);
  for (size_t i = 0; i < shown.size(); ++i) {
    const uint32_t a = rgba[i * 4 + 3];
    uint32_t rgb = 0;
    // Adding 127 rounds to nearest: channel 40 at alpha 100 gives (4000 + 39525 + 127) / 255 =
    // 171. Alpha 255 keeps the channel exactly, alpha 0 gives 255.
    for (int c = 0; c < 3; ++c) rgb = rgb << 8 | (rgba[i * 4 + c] * a + (255 - a) * 255 + 127) / 255;
    shown[i] = rgb;
  }
  return shown;
}

ShownFrames::ShownFrames(const std::string& displayName, kestrin_test::XWindow window, int width, int height,
                         std::vector<std::vector<uint32_t>> images)
    : displayName_(displayName), window_(window), width_(width), height_(height), images_(std::move(images)) {
  std::future<void> started = firstRead_.get_future();
  watcher_ = std::thread([this] { Watch(); });
  // Returning only after the first read lets a test record the window's background before it
  // starts playback.
  started.wait();
}

ShownFrames::~ShownFrames() { Stop(); }

void ShownFrames::Stop() {
  stop_ = true;
  // The destructor calls this again after an explicit Stop; joining twice would throw.
  if (watcher_.joinable()) watcher_.join();
}

void ShownFrames::Watch() {
  kestrin_test::XClient client(displayName_);
  // Neither an index nor the -1 of an unknown picture, so the first read is always recorded.
  int last = -2;
  bool first = true;
  while (client.connected() && !stop_) {
    const std::vector<uint32_t> pixels = kestrin_test::ReadPixels(client, window_, 0, 0, width_, height_);
    const Clock::time_point when = Clock::now();
    int image = -1;
    for (size_t i = 0; i < images_.size(); ++i)
      if (pixels == images_[i]) image = static_cast<int>(i);
    if (image != last) changes_.push_back({image, when});
    last = image;
    if (first) firstRead_.set_value();
    first = false;
  }
  // Without a connection the loop never runs, and the constructor would wait forever.
  if (first) firstRead_.set_value();
}

}  // namespace player_test
