/*
 * InlineFrameEncoder passes its stored pipeline and format to ImportAndAdd, which adds the picture
 * only after the import call returns non-zero.
 */
#include "recording/frame_encoder.h"

namespace kestrin {

void ImportAndAdd(AnimPipeline& pipeline, const FrameFormat& format, const uint8_t* pixels, int32_t timestampMs) {
  if (format.import(&pipeline.picture(), pixels, format.stride))
    pipeline.AddFrame(timestampMs, format.config, /*releasePicture=*/false);
}

void InlineFrameEncoder::Encode(const uint8_t* pixels, int32_t timestampMs) {
  ImportAndAdd(pipeline_, format_, pixels, timestampMs);
}

}  // namespace kestrin
