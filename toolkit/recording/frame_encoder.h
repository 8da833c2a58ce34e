// Where a recorder's frames go. The recorders hand over each frame's pixels
// with its timestamp; an encoder does the work at once on the caller's
// thread, on one encoder thread behind a ring, or on one thread per core.
// After the last frame the recorder closes the animation (every frame in,
// the last lasting until the closing timestamp) and has it assembled with its
// loop count; the bytes are then the pipeline's to write.
#pragma once

#include <cstdint>
#include <memory>

#include <webp/encode.h>

#include "anim_write/anim_pipeline.h"
#include "frame/non_copyable.h"

namespace kestrin {

// A libwebp import call: WebPPictureImportBGRX, WebPPictureImportBGR ...
using PictureImport = int (*)(WebPPicture* picture, const uint8_t* pixels, int stride);

// What every encoder needs to know of the frames: their import call, the
// bytes per row and rows of the pixels handed over, the configuration of
// every add, and the pixels' width, bytes per pixel and picture form. For
// the single-encoder designs the pipeline's picture has been prepared (size,
// use_argb).
struct FrameFormat {
  PictureImport import;
  int stride;
  int rows;
  const WebPConfig* config;
  int width = 0;
  int bytesPerPixel = 4;
  int useArgb = 1;
};

// How a recorder's frames are encoded: by one animation encoder on the
// caller's thread between captures, or on one encoder thread fed through a
// bounded ring of copies; or (the exports') each frame's changed area
// found by our own comparison and encoded on one of a thread per core, the
// frames joined in order through the mux.
enum class EncoderDesign { CallerThread, EncoderThread, ChangedAreas };

// Key frames (whole canvas) at least kmin and at most kmax frames apart; the
// animation encoder's defaults when left alone (only the first frame).
struct KeyFrameLimits {
  int kmin = INT32_MAX - 1;
  int kmax = INT32_MAX;
};

class FrameEncoder : NonCopyable {
 public:
  virtual ~FrameEncoder() = default;
  // The frame's pixels may be reused as soon as this returns.
  virtual void Encode(const uint8_t* pixels, int32_t timestampMs) = 0;
  // Returns once every frame handed over is in the animation, which ends at
  // `closingMs` (the closing call).
  virtual void Close(int32_t closingMs) = 0;
  // Assembly, then the loop count (a negative one written as 0); the bytes
  // stay in the pipeline for WriteAssembled.
  virtual AnimStep Assemble(int32_t loopCount) = 0;
  // Frames that were handed over and left out because the encoder had no
  // room for them.
  virtual int32_t dropped() const { return 0; }
  // Seconds spent encoding frames, on whatever thread did it, when that is
  // not the caller's own time.
  virtual double encodeSeconds() const { return 0; }
};

// Imports and adds each frame on the caller's thread, before Encode returns.
class InlineFrameEncoder final : public FrameEncoder {
 public:
  InlineFrameEncoder(AnimPipeline& pipeline, const FrameFormat& format) : pipeline_(pipeline), format_(format) {}
  void Encode(const uint8_t* pixels, int32_t timestampMs) override;
  void Close(int32_t closingMs) override;
  AnimStep Assemble(int32_t loopCount) override { return pipeline_.AssembleWithLoopCount(loopCount); }

 private:
  AnimPipeline& pipeline_;
  FrameFormat format_;
};

// A frame whose import failed never reaches the encoder: the picture would
// still hold the frame before it. The picture keeps its buffers for the next.
void ImportAndAdd(AnimPipeline& pipeline, const FrameFormat& format, const uint8_t* pixels, int32_t timestampMs);

// The encoder of `design` for frames of `format` on a canvas of
// format.width x format.rows; the single-encoder designs begin the
// pipeline's animation encoder with `keyFrames` in its options, the
// changed-area design keeps them by its own rule. `ringSlots` is the encoder
// thread's (0: from `ringBudget`). A design whose threads or memory cannot
// be had falls back to the caller's thread.
struct RingBudget;
std::unique_ptr<FrameEncoder> MakeFrameEncoder(EncoderDesign design, AnimPipeline& pipeline, const FrameFormat& format,
                                               const KeyFrameLimits& keyFrames, const RingBudget& ringBudget,
                                               int ringSlots = 0);

}  // namespace kestrin
