/*
 * Passes frames from the calling thread to one encoder thread through a circular array of slots.
 * The mutex guards the indices and flags, while pixels are copied and encoded outside it. A slot
 * is counted only after it has been filled, and stays counted until its encode has ended, so the
 * two threads never touch the same slot's pixels together. Closing joins the thread first, which
 * leaves the pipeline to the caller.
 */
#include "recording/encoder_ring.h"

#include <algorithm>
#include <cstring>

#include "frame/try_allocate.h"

namespace kestrin {

int RingSlotsFor(const FrameFormat& format, const RingBudget& budget) {
  const uint64_t frame = static_cast<uint64_t>(format.stride) * static_cast<uint64_t>(format.rows);
  const auto most = static_cast<uint64_t>(std::max(budget.maxSlots, 2));
  // A 3840x2160 frame at 4 bytes a pixel is 33,177,600 bytes, so 64 MiB gives 2 slots. An empty
  // frame takes the slot limit, which avoids dividing by zero.
  return static_cast<int>(std::clamp<uint64_t>(frame ? budget.bytes / frame : most, 2, most));
}

EncoderRing::EncoderRing(AnimPipeline& pipeline, const FrameFormat& format, int slots)
    : pipeline_(pipeline), format_(format),
      frameBytes_(static_cast<size_t>(format.stride) * static_cast<size_t>(format.rows)) {
  const bool allocated = slots > 0 && TryAllocate([&] {
    slots_.resize(static_cast<size_t>(slots));
    for (Slot& slot : slots_) slot.pixels.resize(frameBytes_);
  });
  if (!allocated) return;
  try {
    thread_ = std::thread(&EncoderRing::Run, this);
  } catch (const std::system_error&) {
    return;
  }
  started_ = true;
}

EncoderRing::~EncoderRing() { Drain(); }

void EncoderRing::Encode(const uint8_t* pixels, int32_t timestampMs) {
  std::unique_lock<std::mutex> hold(lock_);
  if (count_ == slots_.size()) {
    ++dropped_;
    return;
  }
  // This index holds while the lock is released: finishing a frame raises first_ and lowers count_
  // together. With four slots, 3 + 2 and then 0 + 1 both give slot 1.
  Slot& slot = slots_[(first_ + count_) % slots_.size()];
  // The slot is free: the encoder thread takes only filled ones, so the copy
  // runs without the lock.
  hold.unlock();
  std::memcpy(slot.pixels.data(), pixels, frameBytes_);
  slot.timestampMs = timestampMs;
  hold.lock();
  ++count_;
  hold.unlock();
  filled_.notify_one();
}

void EncoderRing::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    filled_.wait(hold, [&] { return count_ > 0 || closing_; });
    if (count_ == 0) return;  // closing, and nothing left
    Slot& slot = slots_[first_];
    hold.unlock();
    ImportAndAdd(pipeline_, format_, slot.pixels.data(), slot.timestampMs);
    hold.lock();
    first_ = (first_ + 1) % slots_.size();
    --count_;
  }
}

void EncoderRing::Drain() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  filled_.notify_one();
  // Close drains and the destructor drains again; the second time there is no thread left to join.
  if (thread_.joinable()) thread_.join();
}

void EncoderRing::Close(int32_t closingMs) {
  Drain();
  pipeline_.ReleasePicture();
  pipeline_.Close(closingMs);
}

int32_t EncoderRing::dropped() const {
  std::lock_guard<std::mutex> hold(lock_);
  return dropped_;
}

}  // namespace kestrin
