#include "anim_write/anim_pipeline.h"

#include <cstring>

#include "frame/file_io.h"

AnimPipeline::AnimPipeline() {
  std::memset(&options_, 0, sizeof(options_));
  WebPAnimEncoderOptionsInit(&options_);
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
  if (hasPixels && fits) added = WebPAnimEncoderAdd(encoder_, &picture_, timestampMs, config) != 0;
  if (releasePicture) WebPPictureFree(&picture_);
  return added;
}

void AnimPipeline::Close(int32_t closingTimestampMs) {
  WebPAnimEncoderAdd(encoder_, nullptr, closingTimestampMs, nullptr);
}

int32_t AnimPipeline::Assemble(const AnimFinishCodes& codes) {
  WebPDataClear(&assembled_);
  if (!WebPAnimEncoderAssemble(encoder_, &assembled_)) {
    WebPDataClear(&assembled_);
    WebPAnimEncoderDelete(encoder_);
    encoder_ = nullptr;
    return codes.assemblyFailed;
  }
  return 1;
}

int32_t AnimPipeline::Write(const char16_t* outputPath, const AnimFinishCodes& codes) {
  int32_t result;
  if (assembled_.size == 0) {
    result = codes.emptyResult;
  } else if (assembled_.size > UINT32_MAX) {
    // One write call takes at most 2^32 - 1 bytes.
    result = codes.writeFailed;
  } else {
    const int32_t written =
        WriteBytesToFile(outputPath, static_cast<uint32_t>(assembled_.size), assembled_.bytes);
    result = written <= 0 ? codes.writeFailed : 1;
  }
  WebPDataClear(&assembled_);
  return result;
}

int32_t AnimPipeline::Finish(const char16_t* outputPath, int32_t loopCount, const AnimFinishCodes& codes) {
  const int32_t assembled = Assemble(codes);
  if (assembled != 1) return assembled;

  // The encoder writes its own loop count; the mux sets the caller's. When no
  // mux can be made the result is left empty.
  WebPMux* mux = WebPMuxCreate(&assembled_, 1);
  WebPMuxAnimParams params;
  std::memset(&params, 0, sizeof(params));
  WebPMuxGetAnimationParams(mux, &params);
  params.loop_count = loopCount < 0 ? 0 : loopCount;
  WebPMuxSetAnimationParams(mux, &params);
  WebPDataClear(&assembled_);
  WebPMuxAssemble(mux, &assembled_);
  WebPMuxDelete(mux);
  WebPAnimEncoderDelete(encoder_);
  encoder_ = nullptr;
  return Write(outputPath, codes);
}

int32_t AnimPipeline::FinishWithoutLoopCount(const char16_t* outputPath, const AnimFinishCodes& codes) {
  const int32_t assembled = Assemble(codes);
  if (assembled != 1) return assembled;
  WebPAnimEncoderDelete(encoder_);
  encoder_ = nullptr;
  return Write(outputPath, codes);
}
