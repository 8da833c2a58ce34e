/*
 * Records a rectangle of the screen into an animated WebP file, for two exported entry points that
 * differ only in the variant record they pass. Arguments are checked first, then the picture,
 * capture surface and encoder are made in that order, since each later one is built from the
 * earlier. A loop then copies, stamps and encodes frames until time runs out, the progress
 * callback declines or the screen is lost. All three endings meet at the same close, assemble and
 * write steps, so a recording stopped early still goes through assembly.
 */
#include "recording/screen_recorder.h"

#include <memory>

#include "anim_write/anim_pipeline.h"
#include "anim_write/progress.h"
#include "frame/diagnostics.h"
#include "frame/result_code.h"
#include "frame/tick_clock.h"
#include "kernel/clock.h"
#include "kestrin_recording.h"
#include "recording/changed_area_encoder.h"
#include "recording/encoder_ring.h"
#include "recording/frame_encoder.h"
#include "recording/recording_timer.h"
#include "recording/screen_capture_surface.h"
#include "recording/tick_extender.h"

namespace kestrin {

const ScreenRecorderVariant kScreenRecorder32 = {32, 1, &WebPPictureImportBGRX, &GetTickCountMs};
const ScreenRecorderVariant kScreenRecorderXP = {24, 0, &WebPPictureImportBGR, &ExtendedTickCount};

namespace {

constexpr AnimFinishCodes<ScreenRecordResult> kFinishCodes = {
    ScreenRecordResult::Written, ScreenRecordResult::AssemblyFailed, ScreenRecordResult::EmptyResult,
    ScreenRecordResult::WriteFailed};

// seconds x 1000 must fit in 32 bits.
constexpr int32_t kMaxSeconds = INT32_MAX / 1000;

}  // namespace

ScreenRecordResult RecordScreen(const ScreenRecording& r, const ScreenRecorderVariant& variant, EncoderDesign design,
                                RecordingCounts* counts) {
  if (r.width == 0 || r.height == 0) return ScreenRecordResult::NoSize;
  // Longer than 32 bits of milliseconds would never end.
  if (r.seconds < 1 || r.seconds > kMaxSeconds) return ScreenRecordResult::BadLength;
  // Also guards the division by the frame rate below.
  if (r.fps == 0) return ScreenRecordResult::NoFrameRate;
  if (!r.outputFile) return ScreenRecordResult::NoOutputPath;
  if (!r.config) return ScreenRecordResult::BadConfig;
  // Set before validation, so the config that is checked is the one the encoder gets.
  r.config->thread_level = 1;
  if (!WebPValidateConfig(r.config)) return ScreenRecordResult::BadConfig;

  // Declared before the surface and the encoder, so on every return it is destroyed after both.
  AnimPipeline pipeline;
  if (!pipeline.PreparePicture(r.width, r.height, variant.useArgb)) return ScreenRecordResult::PictureNotInitialised;
  if (!WebPPictureAlloc(&pipeline.picture())) return ScreenRecordResult::NoPicture;

  ScreenCaptureSurface surface;
  if (!surface.Open(r.width, r.height, variant.bitsPerPixel)) return ScreenRecordResult::NoCaptureObjects;

  // Needs the opened surface for its stride; the bytes per pixel come out as 32 / 8 = 4 or 24 / 8
  // = 3.
  const FrameFormat format{variant.import, surface.stride(), r.height, r.config, r.width, variant.bitsPerPixel / 8,
                           variant.useArgb};
  std::unique_ptr<FrameEncoder> encoder = MakeFrameEncoder(design, pipeline, format, {}, kScreenRingBudget);

  // Whole milliseconds: 30 fps gives 33, and a rate above 1000 gives 0, which means no pause
  // between frames.
  const int32_t intervalMs = 1000 / r.fps;
  const int32_t durationMs = r.seconds * 1000;
  const ProgressSlot slot(r.progress);
  int32_t closingMs = 0;
  int32_t captured = 0;
  bool screenLost = false;
  {
    TimerResolution resolution;
    const uint64_t start = variant.clockMs();
    while (true) {
      const double frameStart = TimerSeconds();
      const int32_t elapsedMs = static_cast<int32_t>(variant.clockMs() - start);
      // Asked before the copy, so a refusal adds no further frame and its time becomes the end of
      // the last one.
      if (!slot.ReportClamped(elapsedMs, durationMs)) {
        closingMs = elapsedMs;
        break;
      }
      if (!surface.Copy(r.x, r.y)) {
        // The frame before lasts until the screen was found gone.
        screenLost = true;
        closingMs = elapsedMs;
        break;
      }
      if (r.captureCursor) surface.DrawCursor(r.x, r.y);
      encoder->Encode(surface.pixels(), elapsedMs);
      ++captured;
      // The time spent copying and encoding comes off the interval: at 33 ms, 12.4 ms of work
      // leaves 20.6, rounded to 21, while 50 ms leaves a negative pause, taken as 0. Lost time is
      // not caught up; the frames carry their real elapsed times instead.
      const double pause = RoundHalfEven(intervalMs - (TimerSeconds() - frameStart) * 1000.0);
      Sleep(pause > 0 ? static_cast<DWORD>(pause) : 0);
      // The reading that ends the loop is the end of the last frame.
      const uint64_t now = variant.clockMs() - start;
      // Compared in 64 bits before narrowing. At 2 seconds a reading of 2000 still allows another
      // frame, and 2001 ends the loop.
      if (now > static_cast<uint64_t>(durationMs)) {
        closingMs = static_cast<int32_t>(now);
        break;
      }
    }
    // Every way out of the loop has set closingMs by now. The drop count and the assembly are
    // taken only after this.
    encoder->Close(closingMs);
  }
  const int32_t dropped = encoder->dropped();
  if (counts) {
    const auto* parallel = dynamic_cast<const ChangedAreaEncoder*>(encoder.get());
    *counts = {captured, dropped, parallel ? parallel->workers() : 0};
  }
  if (dropped > 0) DIAGNOSTIC_LINE("Frames dropped while the encoder was behind: " + std::to_string(dropped));
  if (screenLost) {
    const int32_t screenLostAtMs = closingMs;
    DIAGNOSTIC_LINE(screenLostAtMs);
  }
  AnimStep step = encoder->Assemble(r.loopCount);
  // The encoder goes before the surface whose pixels it was handed, and both are gone before the
  // file is written.
  encoder.reset();
  surface.Release();
  if (step == AnimStep::Done) step = pipeline.WriteAssembled(r.outputFile);
  // A lost screen outranks a failed or empty assembly too; only a failed write is reported in its
  // place.
  if (screenLost && step != AnimStep::WriteFailed) return ScreenRecordResult::ScreenLost;
  return kFinishCodes(step);
}

}  // namespace kestrin

namespace {

// Shared body of both exports: packs the arguments, takes any nonzero captureCursor as true and
// asks for no counts.
int32_t Record(const kestrin::ScreenRecorderVariant& variant, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t seconds, uint16_t fps, const WCHAR* outputFile, uint8_t captureCursor, int32_t loopCount,
               WebPConfig* config, ProgressCallback progress) {
  const kestrin::ScreenRecording recording = {x,         y,         width,  height, seconds, fps, outputFile,
                                              captureCursor != 0, loopCount, config, progress};
  return kestrin::Code(kestrin::RecordScreen(recording, variant, kestrin::EncoderDesign::ChangedAreas));
}

}  // namespace

KESTRIN_API int32_t WebP_CreateWebPCreateAnimFromScreenCapture(int32_t x, int32_t y, int32_t width, int32_t height,
                                                               int32_t seconds, uint16_t fps,
                                                               const WCHAR* outputFile, uint8_t captureCursor,
                                                               int32_t loopCount, WebPConfig* config,
                                                               ProgressCallback progress) {
  return Record(kestrin::kScreenRecorder32, x, y, width, height, seconds, fps, outputFile, captureCursor, loopCount,
                config, progress);
}

KESTRIN_API int32_t WebP_CreateWebPCreateAnimFromScreenCaptureXP(int32_t x, int32_t y, int32_t width, int32_t height,
                                                                 int32_t seconds, uint16_t fps,
                                                                 const WCHAR* outputFile, uint8_t captureCursor,
                                                                 int32_t loopCount, WebPConfig* config,
                                                                 ProgressCallback progress) {
  return Record(kestrin::kScreenRecorderXP, x, y, width, height, seconds, fps, outputFile, captureCursor, loopCount,
                config, progress);
}
