// A PipeWire video stream received on PipeWire's own thread: the newest
// frame is kept (copied out of PipeWire's buffer at once, so the producer
// never waits for us) and an event descriptor is signalled for each one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/win_types.h"

namespace platform_screencast {

// The memory layouts the stream accepts: 4 bytes a pixel, in memory order.
enum class VideoLayout { kBgrx, kBgra, kRgbx, kRgba };

// The newest frame: `height` rows of `stride` bytes.
struct VideoFrame {
  VideoLayout layout = VideoLayout::kBgrx;
  int width = 0;
  int height = 0;
  int stride = 0;
  uint64_t sequence = 0;  // counts the frames kept; 0 until the first
  std::vector<uint8_t> bytes;
};

class VideoStream {
 public:
  virtual ~VideoStream() = default;
  // Readable when a frame arrived or the stream ended; Acknowledge reads it.
  virtual int EventDescriptor() const = 0;
  virtual void Acknowledge() = 0;
  // The stream ended: the producer went away, or negotiation failed.
  virtual bool Ended() const = 0;
  // Frames per second the producer announced; 0 when it did not.
  virtual double FrameRate() const = 0;
  // Runs `read` on the newest frame under the stream's lock (PipeWire's
  // thread waits to replace it meanwhile).
  template <class Read>
  void WithNewestFrame(Read read) {
    std::lock_guard<std::mutex> lock(frameMutex_);
    read(static_cast<const VideoFrame&>(frame_));
  }

 protected:
  std::mutex frameMutex_;
  VideoFrame frame_;
};

enum class StreamResult {
  kStreaming,  // a format was agreed and frames may come
  kNoFormat,   // the producer offered no memory layout of ours (DMA-BUF only, or another format)
  kEnded,      // the connection or the node went away
  kTimedOut,
  kFailed,     // no memory, no thread, no PipeWire
};

// Connects to `node` on a PipeWire connection of `descriptor` (duplicated;
// the caller keeps its own) and waits up to `timeoutMs` for a format.
PLATFORM_CXX_API StreamResult OpenVideoStream(int descriptor, uint32_t node, int timeoutMs,
                                              std::unique_ptr<VideoStream>& stream);

}  // namespace platform_screencast
