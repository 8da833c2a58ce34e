// The capture library's frames on a recording's timeline: each at the time
// it was taken, not the time the recorder came to fetch it. A library that
// is behind (frames converted during the set-up, a queue being worked off)
// must not squeeze what the screen showed into fewer seconds.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/non_copyable.h"
#include "recording/capture_binding.h"
#include "recording/frame_encoder.h"

namespace kestrin {

// When the library's frames were taken. The library notes the performance
// counter as each frame arrives (GetLastFrameTiming); read just after a
// borrow, that is the borrowed frame's, or a moment later when another one
// arrived in between.
class CaptureTimeline {
 public:
  // The recording starts now.
  explicit CaptureTimeline(const CaptureBinding& capture);
  // Milliseconds from the start to when the frame just borrowed was taken,
  // negative before the start; `fetchedMs` when the library cannot tell.
  int64_t TakenAtMs(int64_t fetchedMs) const;

 private:
  const CaptureBinding& capture_;
  int64_t startCounter_ = 0;
  double countsPerMs_ = 0;  // 0: no counter to go by
};

// Hands the frames to the encoder in order, each at the time it was taken
// (later than the one before). Frames taken before the start are the
// set-up's, not the recording's; only the newest of them is kept aside, as
// the screen the recording found, and it opens the recording at 0 when the
// first frame taken after the start comes, or at the end when none did (a
// still screen sends nothing new).
class TimedFrameFeed : NonCopyable {
 public:
  TimedFrameFeed(FrameEncoder& encoder, size_t frameBytes) : encoder_(encoder), frameBytes_(frameBytes) {}
  // `pixels` (frameBytes of them) may be reused once this returns.
  void Add(const uint8_t* pixels, int64_t takenMs);
  // Hands over the frame still kept aside, if any.
  void Finish();
  // Frames handed to the encoder, and the timestamp of the last (-1: none).
  int64_t handed() const { return handed_; }
  int32_t lastMs() const { return lastMs_; }

 private:
  void Hand(const uint8_t* pixels, int64_t takenMs);

  FrameEncoder& encoder_;
  const size_t frameBytes_;
  std::vector<uint8_t> foundAtStart_;
  bool keeping_ = false;
  int64_t handed_ = 0;
  int32_t lastMs_ = -1;
};

}  // namespace kestrin
