// One encoder thread fed through a small bounded ring of frame copies. The
// recorder's thread copies each frame into a free slot and goes back to its
// schedule at once; the encoder thread imports and adds the frames in the
// order they came, with the timestamps they came with. A frame that finds
// every slot taken is dropped and counted: the frame before it is then shown
// for its time too, as a frame the encoder refuses would be.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "recording/frame_encoder.h"

namespace kestrin {

// How deep a ring may be: at most `maxSlots` frames and `bytes` of copies.
struct RingBudget {
  uint64_t bytes;
  int maxSlots;
};
// The screen recorders': enough for an encode that takes a few intervals now
// and then (four 1080p copies at 32 bits: 32 MiB), fewer for very large
// frames (64 MiB at most).
constexpr RingBudget kScreenRingBudget = {uint64_t{64} << 20, 4};

// How many slots of `format`'s frames a ring gets within `budget`, never
// fewer than two.
int RingSlotsFor(const FrameFormat& format, const RingBudget& budget = kScreenRingBudget);

class EncoderRing final : public FrameEncoder {
 public:
  // Slots of format.stride x format.rows bytes each. The pipeline and the
  // configuration are the encoder thread's until Drain returns.
  EncoderRing(AnimPipeline& pipeline, const FrameFormat& format, int slots);
  ~EncoderRing() override;

  // False when the slots or the thread could not be had; nothing is encoded then.
  bool started() const { return started_; }

  // Called from one thread (the recorder's).
  void Encode(const uint8_t* pixels, int32_t timestampMs) override;
  // Waits until every frame in the ring has been added, and ends the thread.
  void Drain();
  // Drain, then the pipeline's closing call.
  void Close(int32_t closingMs) override;
  AnimStep Assemble(int32_t loopCount) override { return pipeline_.AssembleWithLoopCount(loopCount); }
  // Frames that found the ring full.
  int32_t dropped() const override;

 private:
  struct Slot {
    std::vector<uint8_t> pixels;
    int32_t timestampMs = 0;
  };
  void Run();

  AnimPipeline& pipeline_;
  const FrameFormat format_;
  const size_t frameBytes_;
  std::vector<Slot> slots_;
  mutable std::mutex lock_;
  std::condition_variable filled_;
  size_t first_ = 0;  // the oldest frame waiting
  size_t count_ = 0;  // frames waiting, and the one being encoded
  bool closing_ = false;
  int32_t dropped_ = 0;
  bool started_ = false;
  std::thread thread_;  // last: starts once the rest is there
};

}  // namespace kestrin
