// The composed frames of an animated WebP file, decoded one at a time, so
// that a caller holds one canvas of the animation, not all of them.
#pragma once

#include "kernel/wide_string.h"

#include <cstdint>

#include <webp/demux.h>

#include "frame/file_io.h"
#include "frame/non_copyable.h"
#include "frame/webp_owners.h"

namespace kestrin {

class AnimFrameReader : NonCopyable {
 public:
  // Reads the file and opens libwebp's animation decoder on it. False when it
  // is no animated WebP (quietly), or when libwebp cannot parse it or give
  // its global facts (each with its diagnostic line).
  bool Open(const WCHAR* fileName);

  uint32_t frameCount() const { return info_.frame_count; }
  uint32_t canvasWidth() const { return info_.canvas_width; }
  uint32_t canvasHeight() const { return info_.canvas_height; }
  size_t frameBytes() const { return size_t{info_.canvas_width} * info_.canvas_height * 4; }
  // Frames delivered so far.
  uint32_t decoded() const { return next_; }

  // The next frame's canvas, R, G, B, A rows without padding (the decoder's
  // own, valid until the next call), and how long it shows: its timestamp
  // minus the previous one's. False, with "Error decoding frame #N", when it
  // does not decode, or when the file holds fewer frames than it promised.
  bool Next(const uint8_t*& rgba, int32_t& durationMs);

 private:
  FileBytes file_;
  AnimDecoderOwner decoder_;
  WebPAnimInfo info_{};
  uint32_t next_ = 0;
  int previousTimestamp_ = 0;
};

}  // namespace kestrin
