/*
 * Chooses how frames get encoded and falls back to the caller's thread when the chosen way cannot
 * start. The changed-area encoder is tried before the shared animation encoder is begun, since it
 * doesn't use that one. The other two designs share the begun pipeline and the same import-and-add
 * step, and differ only in the thread that runs it.
 */
#include "recording/frame_encoder.h"

#include "recording/changed_area_encoder.h"
#include "recording/encoder_ring.h"

namespace kestrin {

void ImportAndAdd(AnimPipeline& pipeline, const FrameFormat& format, const uint8_t* pixels, int32_t timestampMs) {
  if (format.import(&pipeline.picture(), pixels, format.stride))
    pipeline.AddFrame(timestampMs, format.config, /*releasePicture=*/false);
}

void InlineFrameEncoder::Encode(const uint8_t* pixels, int32_t timestampMs) {
  ImportAndAdd(pipeline_, format_, pixels, timestampMs);
}

void InlineFrameEncoder::Close(int32_t closingMs) {
  pipeline_.ReleasePicture();
  pipeline_.Close(closingMs);
}

std::unique_ptr<FrameEncoder> MakeFrameEncoder(EncoderDesign design, AnimPipeline& pipeline, const FrameFormat& format,
                                               const KeyFrameLimits& keyFrames, const RingBudget& ringBudget,
                                               int ringSlots) {
  if (design == EncoderDesign::ChangedAreas) {
    // The picture prepared for the checks is not used: each worker has its own.
    pipeline.ReleasePicture();
    auto made = std::make_unique<ChangedAreaEncoder>(pipeline, format, keyFrames);
    if (made->started()) return made;
    // Changing the design also keeps the ring from being tried below.
    design = EncoderDesign::CallerThread;  // without threads or memory the frames are encoded here
    // The picture was released above, so the inline encoder needs it prepared again.
    pipeline.PreparePicture(format.width, format.rows, format.useArgb);
  }
  // The limits have to be in the options before Begin starts the encoder with them.
  pipeline.options().kmin = keyFrames.kmin;
  pipeline.options().kmax = keyFrames.kmax;
  pipeline.Begin(format.width, format.rows);  // without an encoder the assembly fails later
  if (design == EncoderDesign::EncoderThread) {
    auto made = std::make_unique<EncoderRing>(pipeline, format,
                                              ringSlots > 0 ? ringSlots : RingSlotsFor(format, ringBudget));
    // A ring that did not start is destroyed at the end of this block, before the inline encoder
    // takes over the pipeline already begun.
    if (made->started()) return made;
  }
  return std::make_unique<InlineFrameEncoder>(pipeline, format);
}

}  // namespace kestrin
