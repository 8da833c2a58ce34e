// Where a recorder's frames go: imported into the pipeline's picture and added
// to its encoder. The recorders hand over each frame's pixels with its
// timestamp; an encoder may do the work at once on the caller's thread or
// later on a thread of its own.
#pragma once

#include <cstdint>

#include <webp/encode.h>

#include "anim_write/anim_pipeline.h"
#include "frame/non_copyable.h"

namespace kestrin {

// A libwebp import call: WebPPictureImportBGRX, WebPPictureImportBGR ...
using PictureImport = int (*)(WebPPicture* picture, const uint8_t* pixels, int stride);

// What every encoder needs to know of the frames: their import call, the
// bytes per row and rows of the pixels handed over, and the configuration of
// every add. The pipeline's picture has been prepared (size, use_argb).
struct FrameFormat {
  PictureImport import;
  int stride;
  int rows;
  const WebPConfig* config;
};

// How a recorder's frames are encoded: on the caller's thread between
// captures, or on one encoder thread fed through a bounded ring of copies.
enum class EncoderDesign { CallerThread, EncoderThread };

class FrameEncoder : NonCopyable {
 public:
  virtual ~FrameEncoder() = default;
  // The frame's pixels may be reused as soon as this returns.
  virtual void Encode(const uint8_t* pixels, int32_t timestampMs) = 0;
  // Returns once every frame handed over has reached the pipeline.
  virtual void Drain() = 0;
};

// Imports and adds each frame on the caller's thread, before Encode returns.
class InlineFrameEncoder final : public FrameEncoder {
 public:
  InlineFrameEncoder(AnimPipeline& pipeline, const FrameFormat& format) : pipeline_(pipeline), format_(format) {}
  void Encode(const uint8_t* pixels, int32_t timestampMs) override;
  void Drain() override {}

 private:
  AnimPipeline& pipeline_;
  FrameFormat format_;
};

// A frame whose import failed never reaches the encoder: the picture would
// still hold the frame before it. The picture keeps its buffers for the next.
void ImportAndAdd(AnimPipeline& pipeline, const FrameFormat& format, const uint8_t* pixels, int32_t timestampMs);

}  // namespace kestrin
