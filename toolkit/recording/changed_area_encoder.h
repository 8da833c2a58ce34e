// The recorders' encoder that keeps up with a screen: each frame is compared
// with the one before on the recorder's thread, and only the rectangle that
// changed is encoded, as a still picture with the recorder's configuration,
// on one of a thread per core. The frames are joined in their order through
// libwebp's mux, each placed over the one before (no blending, nothing
// disposed), so the file is an ordinary animated WebP. A frame the same as
// the one before adds nothing: the one before lasts longer. Key frames (the
// whole canvas) come at most kmax frames apart, and from kmin on whenever
// half the canvas changed anyway.
//
// Memory is bounded by the work in flight: a few frame copies (waiting and
// being encoded) and the encoded bytes, which move into the mux as soon as
// the frames before them are in. A frame that finds every copy in use is
// dropped and counted; its time goes to the frame before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <webp/mux.h>

#include "recording/changed_area.h"
#include "recording/frame_encoder.h"

namespace kestrin {

// The memory the frame copies and the workers' encodes may take together,
// and how many workers at most (0: one per core the process may use).
struct ChangedAreaBudget {
  uint64_t bytes = uint64_t{384} << 20;
  unsigned maxWorkers = 0;
};

class ChangedAreaEncoder final : public FrameEncoder {
 public:
  // Frames of format.width x format.rows; the pipeline receives the
  // assembled bytes.
  ChangedAreaEncoder(AnimPipeline& pipeline, const FrameFormat& format, const KeyFrameLimits& keyFrames,
                     const ChangedAreaBudget& budget = {});
  ~ChangedAreaEncoder() override;

  // False when no worker could be started or no mux made; nothing is encoded then.
  bool started() const { return started_; }
  // Workers started so far (they start as the frames need them).
  unsigned workers() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<unsigned>(threads_.size());
  }

  // From one thread (the recorder's).
  void Encode(const uint8_t* pixels, int32_t timestampMs) override;
  void Close(int32_t closingMs) override;
  // AssemblyFailed when a frame could not be encoded or joined, or none was given.
  AnimStep Assemble(int32_t loopCount) override;
  int32_t dropped() const override;
  double encodeSeconds() const override;

 private:
  struct Copy {
    std::vector<uint8_t> pixels;
    int users = 0;  // the reference for the next comparison, and the frame's encode
  };
  struct Job {
    size_t frame;  // place among the kept frames
    int copy;
    PixelArea area;
  };
  struct Encoded {
    int32_t timestampMs = 0;
    PixelArea area;
    bool done = false;
    WebPData bytes{};
  };

  void Run();
  bool StartWorker();  // under lock_
  bool EncodeArea(const Job& job, WebPData& bytes);
  int TakeCopy();  // under lock_; -1 when every copy is in use
  void Unuse(int copy);  // under lock_
  // Moves the frames that are encoded and whose end is known into the mux, in order. Under lock_.
  void JoinReady();
  bool PushFrame(const Encoded& frame, int32_t durationMs);

  AnimPipeline& pipeline_;
  const FrameFormat format_;
  const KeyFrameLimits keyFrames_;
  const size_t frameBytes_;
  size_t maxCopies_ = 0;
  WebPMux* mux_ = nullptr;

  mutable std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::vector<Copy> copies_;
  std::vector<int> freeCopies_;
  std::deque<Job> jobs_;
  std::deque<Encoded> pending_;  // kept frames not yet in the mux, in order
  size_t firstPending_ = 0;      // the place of pending_.front()
  size_t waiting_ = 0;           // workers waiting for a job
  unsigned maxWorkers_ = 0;
  int reference_ = -1;           // the copy the next frame is compared with
  size_t kept_ = 0;
  size_t sinceKeyFrame_ = 0;
  bool closing_ = false;
  bool closed_ = false;
  int32_t closingMs_ = 0;
  bool failed_ = false;
  int32_t dropped_ = 0;
  double encodeSeconds_ = 0;
  bool started_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kestrin
