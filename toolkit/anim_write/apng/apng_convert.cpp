// Animated PNG to animated WebP: the file's chunks are read here, each frame
// is rebuilt as a PNG for GDI+ to decode, composed on the animation canvas
// with its blend and dispose operations, and fed to the assembly pipeline.
#include "anim_write/anim_pipeline.h"
#include "anim_write/apng/apng_canvas.h"
#include "anim_write/apng/apng_decode.h"
#include "anim_write/apng/apng_reader.h"
#include "anim_write/bitmap_import.h"
#include "anim_write/progress.h"
#include "frame/diagnostics.h"
#include "frame/file_io.h"
#include "frame/gdiplus_owners.h"
#include "frame/result_code.h"
#include "kernel/byte_order.h"
#include "kernel/pixel_limits.h"
#include "kernel/work_budget.h"
#include "kestrin_anim_write.h"
#include "kestrin_still.h"

namespace kestrin {
namespace {

enum class ApngResult : int32_t {
  Written = 1, NoInputPath = -1, NoOutputPath = -2, NoSession = -3, InputMissing = -4, TooFewFrames = -5,
  NotLoadable = -6, SizeUnusable = -7, BadConfig = -9, NoEncoder = -10, AssemblyFailed = -11, EmptyResult = -12,
  WriteFailed = -13,
};

constexpr AnimFinishCodes<ApngResult> kFinishCodes = {ApngResult::Written, ApngResult::AssemblyFailed,
                                                      ApngResult::EmptyResult, ApngResult::WriteFailed};

class ApngConversion : public ApngFrameSink {
 public:
  ApngConversion(AnimPipeline& pipeline, const WebPConfig* config, int encoderWidth, int encoderHeight,
                 int64_t frameControls, uint16_t defaultDenominator, ProgressCallback progress)
      : pipeline_(pipeline),
        config_(config),
        encoderWidth_(encoderWidth),
        encoderHeight_(encoderHeight),
        frameControls_(frameControls),
        defaultDenominator_(defaultDenominator),
        progress_(progress) {}

  int32_t timestamp() const { return timestamp_; }

  void OnFrame(ApngFrame& frame) override {
    AddComposedFrame(frame);
    timestamp_ = AdvanceTimestamp(
        timestamp_, static_cast<uint32_t>(FrameDelayMs(frame.control.delayNumerator, frame.control.delayDenominator,
                                                        defaultDenominator_)));
    ++framesEmitted_;
  }

  bool AfterChunk() override {
    if (!progress_.active()) return true;
    return progress_.Report(static_cast<double>(framesEmitted_), static_cast<double>(frameControls_));
  }

 private:
  void AddComposedFrame(const ApngFrame& frame) {
    if (!canvasChecked_) {
      canvasChecked_ = true;
      // The canvas is the first fcTL's size. When that is not the encoder's
      // canvas every frame would be refused, so none is composed at all.
      canvasUsable_ = frame.canvasWidth == encoderWidth_ && frame.canvasHeight == encoderHeight_;
      if (canvasUsable_ && !canvas_.Reset(frame.canvasWidth, frame.canvasHeight)) {
        DIAGNOSTIC_LINE("Error: out of memory for the animation canvas!");
        canvasUsable_ = false;
      }
    }
    if (!canvasUsable_) return;

    // A frame that cannot be decoded is left out; its delay still counts and
    // the canvas stays as it was.
    const GdiplusBitmap bitmap = DecodeApngFrame(frame.png);
    if (!bitmap) return;
    if (!PlaceBitmap(bitmap.get(), frame.control)) {
      DIAGNOSTIC_LINE("Error: failed to read the frame's pixels!");
      return;
    }
    AddCanvas();
    canvas_.DisposeFrame();
  }

  bool PlaceBitmap(GpBitmap* bitmap, const ApngFrameControl& control) {
    UINT width = 0, height = 0;
    if (GdipGetImageWidth(bitmap, &width) != Ok || GdipGetImageHeight(bitmap, &height) != Ok) return false;
    WholeBitmapLock lock(bitmap, static_cast<INT>(width), static_cast<INT>(height), ImageLockModeRead);
    if (!lock.locked()) return false;
    canvas_.PlaceFrame(lock.rows(), lock.stride(), width, height, control.x, control.y,
                       static_cast<ApngBlend>(control.blendOp), static_cast<ApngDispose>(control.disposeOp));
    return true;
  }

  void AddCanvas() {
    GdiplusBitmap canvasBitmap;
    if (!canvasBitmap.CreateOver(static_cast<INT>(canvas_.width()), static_cast<INT>(canvas_.height()),
                                 canvas_.stride(), canvas_.pixels())) {
      DIAGNOSTIC_LINE("Error: failed to create the canvas bitmap!");
      pipeline_.ReleasePicture();
      return;
    }
    bool filled = false;
    ImportBitmapIntoPicture(canvasBitmap.get(), static_cast<uint16_t>(canvas_.width()),
                            static_cast<uint16_t>(canvas_.height()), &pipeline_.picture(), &filled);
    canvasBitmap.Dispose();
    // A refused frame is simply missing: the one before it is shown longer.
    if (filled) {
      pipeline_.AddFrame(timestamp_, config_);
    } else {
      pipeline_.ReleasePicture();
    }
  }

  AnimPipeline& pipeline_;
  const WebPConfig* config_;
  const int encoderWidth_, encoderHeight_;
  const int64_t frameControls_;
  const uint16_t defaultDenominator_;
  const ProgressSlot progress_;
  ApngCanvas canvas_;
  bool canvasChecked_ = false;
  bool canvasUsable_ = false;
  int32_t timestamp_ = 0;
  int64_t framesEmitted_ = 0;
};

ApngResult ConvertApng(const WCHAR* inputFile, const WCHAR* outputFile, int32_t loopCount,
                       uint16_t defaultDenominator, WebPConfig* config, ProgressCallback progress) {
  if (!inputFile || !inputFile[0]) return ApngResult::NoInputPath;
  if (!outputFile || !outputFile[0]) return ApngResult::NoOutputPath;

  GdiplusSessionScope session;
  if (!session.started()) return ApngResult::NoSession;
  if (!FileExists(inputFile)) return ApngResult::InputMissing;

  const ApngOutline outline = ReadApngOutline(inputFile);
  const int64_t frameControls = outline.frameControls;
  if (frameControls < 2) return ApngResult::TooFewFrames;

  // Every frame recomposes and re-encodes the whole canvas, and loading the
  // file decodes its default image, a frame's work even when it is no frame.
  // Before that load: a file too small for its canvas times its frames
  // (kernel/work_budget.h), or past what one conversion may do
  // (kernel/pixel_limits.h), is not loaded.
  const int64_t fileSize = QueryFileSize(inputFile);
  const uint64_t frames = static_cast<uint64_t>(frameControls);
  if (fileSize <= 0 || !platform::FramesFitFile(outline.width, outline.height, frames, static_cast<uint64_t>(fileSize)) ||
      !platform::ConversionWithinLimits(outline.width, outline.height, frames + (outline.hiddenImage ? 1 : 0)))
    return ApngResult::NotLoadable;

  int width = 0, height = 0;
  {
    GdiplusImage image;
    if (!image.Load(inputFile)) return ApngResult::NotLoadable;
    if (!ReadImageSize(image.get(), width, height)) return ApngResult::SizeUnusable;
  }

  // Lossless frames keep the colour under transparent pixels.
  if (config && config->lossless == 1 && config->near_lossless == 0) config->exact = 1;
  if (!config || !WebPValidateConfig(config)) return ApngResult::BadConfig;

  AnimPipeline pipeline;
  WebPAnimEncoderOptions& options = pipeline.options();
  options.kmin = config->lossless ? 9 : 3;
  options.kmax = config->lossless ? 17 : 5;
  options.allow_mixed = 0;
  if (!pipeline.Begin(width, height)) return ApngResult::NoEncoder;

  ApngConversion conversion(pipeline, config, width, height, frameControls, defaultDenominator, progress);
  ReadApngFrames(inputFile, conversion);
  pipeline.Close(conversion.timestamp());
  session.End();

  return kFinishCodes(pipeline.Finish(outputFile, loopCount));
}

}  // namespace

GdiplusBitmap DecodeApngFrame(std::span<const uint8_t> png) {
  // No frame of a valid file is larger than the largest canvas; a header that
  // claims more is not handed to the decoder.
  bool sizeOk = false;
  if (png.size() >= 24 && png.size() <= UINT32_MAX) {
    const uint32_t width = platform::LoadBe32(&png[16]);
    const uint32_t height = platform::LoadBe32(&png[20]);
    sizeOk = width >= 1 && width <= WEBP_MAX_DIMENSION && height >= 1 && height <= WEBP_MAX_DIMENSION;
  }
  GdiplusBitmap bitmap(
      sizeOk ? static_cast<GpBitmap*>(
                   _GDIPlus_BitmapCreateFromMemory3(png.data(), static_cast<uint32_t>(png.size()), 0, 0xFF000000u))
             : nullptr);
  if (!bitmap) DIAGNOSTIC_LINE("Error: failed to create image from memory!");
  return bitmap;
}

}  // namespace kestrin

KESTRIN_API int32_t WebP_ConvertAPNG2WebP(const WCHAR* inputFile, const WCHAR* outputFile, int32_t loopCount,
                                          uint16_t defaultDenominator, WebPConfig* config,
                                          ProgressCallback progress) {
  return kestrin::Code(kestrin::ConvertApng(inputFile, outputFile, loopCount, defaultDenominator, config, progress));
}
