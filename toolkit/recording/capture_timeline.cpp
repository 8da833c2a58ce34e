#include "recording/capture_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/try_allocate.h"
#include "kernel/clock.h"

namespace kestrin {

CaptureTimeline::CaptureTimeline(const CaptureBinding& capture) : capture_(capture) {
  LARGE_INTEGER frequency, now;
  if (!capture.GetLastFrameTiming || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 ||
      !QueryPerformanceCounter(&now))
    return;
  startCounter_ = now.QuadPart;
  countsPerMs_ = static_cast<double>(frequency.QuadPart) / 1000.0;
}

int64_t CaptureTimeline::TakenAtMs(int64_t fetchedMs) const {
  int64_t counter = 0, frames = 0;
  if (countsPerMs_ <= 0 || capture_.GetLastFrameTiming(&counter, &frames) != 1 || frames < 1) return fetchedMs;
  return static_cast<int64_t>(std::floor(static_cast<double>(counter - startCounter_) / countsPerMs_));
}

void TimedFrameFeed::Add(const uint8_t* pixels, int64_t takenMs) {
  if (takenMs < 0 && handed_ == 0) {
    // Without room to keep it aside it opens the recording at once, as the
    // screen found at the start.
    if (TryAllocate([&] { foundAtStart_.resize(frameBytes_); })) {
      std::memcpy(foundAtStart_.data(), pixels, frameBytes_);
      keeping_ = true;
      return;
    }
  }
  Finish();
  Hand(pixels, takenMs);
}

void TimedFrameFeed::Finish() {
  if (!keeping_) return;
  keeping_ = false;
  Hand(foundAtStart_.data(), 0);
  std::vector<uint8_t>().swap(foundAtStart_);
}

void TimedFrameFeed::Hand(const uint8_t* pixels, int64_t takenMs) {
  // Two frames read as taken in the same millisecond (one arrived while the
  // one before was borrowed) still follow each other.
  const int64_t at = std::min<int64_t>(std::max<int64_t>(takenMs, int64_t{lastMs_} + 1), INT32_MAX);
  lastMs_ = static_cast<int32_t>(at);
  encoder_.Encode(pixels, lastMs_);
  ++handed_;
}

}  // namespace kestrin
