/*
 * Gathers encoded frames in libwebp's animation encoder and turns them into one finished file held
 * in memory, then on disk. Frames pass from the shared picture record into the encoder, and
 * assembly moves the result into a byte buffer that the write step consumes. The encoder must
 * exist before frames are added, and the closing call must come before assembly, which ends the
 * encoder. Each finishing step runs only if the one before it succeeded.
 */
#include "anim_write/anim_pipeline.h"

#include <cstring>

#include "frame/diagnostics.h"
#include "frame/file_io.h"

namespace kestrin {

AnimPipeline::AnimPipeline() {
  std::memset(&options_, 0, sizeof(options_));
  WebPAnimEncoderOptionsInit(&options_);
  // Zeroed so that the destructor and the first PreparePicture can free the record even when it
  // has never been filled.
  std::memset(&picture_, 0, sizeof(picture_));
  WebPDataInit(&assembled_);
}

AnimPipeline::~AnimPipeline() {
  WebPPictureFree(&picture_);
  WebPAnimEncoderDelete(encoder_);
  WebPDataClear(&assembled_);
}

bool AnimPipeline::Begin(int canvasWidth, int canvasHeight) {
  WebPAnimEncoderDelete(encoder_);
  canvasWidth_ = canvasWidth;
  canvasHeight_ = canvasHeight;
  encoder_ = WebPAnimEncoderNew(canvasWidth, canvasHeight, &options_);
  return encoder_ != nullptr;
}

bool AnimPipeline::PreparePicture(int width, int height, int useArgb) {
  // The init below overwrites the pixel pointers, so pixels still held must be freed first or they
  // would leak.
  WebPPictureFree(&picture_);
  if (!WebPPictureInit(&picture_)) return false;
  picture_.width = width;
  picture_.height = height;
  picture_.use_argb = useArgb;
  return true;
}

void AnimPipeline::ReleasePicture() { WebPPictureFree(&picture_); }

bool AnimPipeline::AddFrame(int32_t timestampMs, const WebPConfig* config, bool releasePicture) {
  const bool hasPixels = picture_.use_argb ? picture_.argb != nullptr : picture_.y != nullptr;
  const bool fits = picture_.width == canvasWidth_ && picture_.height == canvasHeight_;
  bool added = false;
  // Cleared on every call, so a frame held back here is not reported with an earlier frame's
  // encoder error.
  refusedByEncoder_ = false;
  if (hasPixels && fits) {
    added = WebPAnimEncoderAdd(encoder_, &picture_, timestampMs, config) != 0;
    refusedByEncoder_ = !added;
  }
  if (releasePicture) WebPPictureFree(&picture_);
  return added;
}

void AnimPipeline::ReportEncoderError() const {
  if (!refusedByEncoder_ || !encoder_) return;
  const char* error = WebPAnimEncoderGetError(encoder_);
  if (error && *error) DIAGNOSTIC_LINE(WebPAnimEncoderGetError(encoder_));
}

void AnimPipeline::Close(int32_t closingTimestampMs) {
  WebPAnimEncoderAdd(encoder_, nullptr, closingTimestampMs, nullptr);
}

AnimStep AnimPipeline::Assemble() {
  WebPDataClear(&assembled_);
  const bool assembled = WebPAnimEncoderAssemble(encoder_, &assembled_) != 0;
  if (!assembled) WebPDataClear(&assembled_);
  WebPAnimEncoderDelete(encoder_);
  // The encoder is deleted on success and failure alike; the null keeps the destructor from
  // deleting it again.
  encoder_ = nullptr;
  return assembled ? AnimStep::Done : AnimStep::AssemblyFailed;
}

AnimStep AnimPipeline::AssembleWithLoopCount(int32_t loopCount) {
  const AnimStep assembled = Assemble();
  if (assembled != AnimStep::Done) return assembled;
  // The encoder writes its own loop count; the mux sets the caller's. When no
  // mux can be made the result is left empty.
  WebPMux* mux = WebPMuxCreate(&assembled_, 1);
  WebPMuxAnimParams params;
  std::memset(&params, 0, sizeof(params));
  WebPMuxGetAnimationParams(mux, &params);
  // For example -1 becomes 0, which WebP players take as endless, while 3 stays 3.
  params.loop_count = loopCount < 0 ? 0 : loopCount;
  WebPMuxSetAnimationParams(mux, &params);
  // The mux was created with its own copy of the bytes, so the old buffer can go before the next
  // call overwrites its pointer.
  WebPDataClear(&assembled_);
  WebPMuxAssemble(mux, &assembled_);
  WebPMuxDelete(mux);
  return assembled_.size == 0 ? AnimStep::EmptyResult : AnimStep::Done;
}

AnimStep AnimPipeline::AssembleKeepingLoopCount() {
  const AnimStep assembled = Assemble();
  if (assembled != AnimStep::Done) return assembled;
  return assembled_.size == 0 ? AnimStep::EmptyResult : AnimStep::Done;
}

AnimStep AnimPipeline::AdoptAssembled(WebPData& bytes) {
  WebPDataClear(&assembled_);
  assembled_ = bytes;
  // Ownership has moved with the pointer; emptying the caller's record prevents a second free.
  WebPDataInit(&bytes);
  return assembled_.size == 0 ? AnimStep::EmptyResult : AnimStep::Done;
}

AnimStep AnimPipeline::WriteAssembled(const WCHAR* outputPath) {
  AnimStep result = AnimStep::WriteFailed;
  if (assembled_.size == 0) {
    result = AnimStep::EmptyResult;
  } else if (assembled_.size <= UINT32_MAX) {  // one write call takes at most 2^32 - 1 bytes
    const int32_t written = WriteBytesToFile(outputPath, static_cast<uint32_t>(assembled_.size), assembled_.bytes);
    if (written > 0) result = AnimStep::Done;
  }
  // Released after a failed write too, so a second call returns EmptyResult instead of retrying.
  WebPDataClear(&assembled_);
  return result;
}

AnimStep AnimPipeline::Finish(const WCHAR* outputPath, int32_t loopCount) {
  const AnimStep assembled = AssembleWithLoopCount(loopCount);
  return assembled == AnimStep::Done ? WriteAssembled(outputPath) : assembled;
}

}  // namespace kestrin
