#include "recording/graphics_capture_recorder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <cstring>
#include <utility>
#include <vector>

#include "anim_write/anim_pipeline.h"
#include "anim_write/progress.h"
#include "frame/diagnostics.h"
#include "frame/result_code.h"
#include "frame/tick_clock.h"
#include "frame/try_allocate.h"
#include "frame/diagnostics.h"
#include "gdi/desktop_session.h"
#include "gdi/graphics_capture_support.h"
#include "kernel/clock.h"
#include "kestrin_recording.h"
#include "recording/capture_timeline.h"
#include "recording/encoder_ring.h"
#include "recording/recording_timer.h"

namespace kestrin {
namespace {

using Result = CaptureRecordResult;

constexpr AnimFinishCodes<Result> kFinishCodes = {Result::Written, Result::AssemblyFailed, Result::EmptyResult,
                                                  Result::WriteFailed};
// seconds x 1000 must fit the encoder's 32-bit timestamps.
constexpr int32_t kMaxSeconds = INT32_MAX / 1000;
// The capture library's 3-byte B, G, R layout.
constexpr int kLayoutBgr = 2;
constexpr int kBytesPerPixel = 3;

// The encoder thread's ring. Key frames make the encoder fall behind in
// bursts: from kmin frames after a key frame to kmax, every frame is also
// tried as a full key frame (14 frames in a row at 30 fps for 30 s). The
// ring bridges such a burst: 16 1080p frames of 3 bytes a pixel, 100 MB.
constexpr RingBudget kCaptureRingBudget = {uint64_t{128} << 20, 16};

// How long without a frame before the recorder asks whether the screen is
// still there.
constexpr uint64_t kScreenCheckMs = 500;

// Held from the start of the capture until it is cleaned up.
std::atomic<bool> recordingRuns{false};

class RecordingSlot : NonCopyable {
 public:
  RecordingSlot() : held_(!recordingRuns.exchange(true, std::memory_order_acquire)) {}
  ~RecordingSlot() {
    if (held_) recordingRuns.store(false, std::memory_order_release);
  }
  bool held() const { return held_; }

 private:
  bool held_;
};

// The running capture, cleaned up on every way out, and then the library
// unloaded.
class RunningCapture : NonCopyable {
 public:
  explicit RunningCapture(CaptureLibrary& library) : library_(library) {}
  ~RunningCapture() { End(); }
  void End() {
    if (std::exchange(running_, false)) library_.entries().CleanupCapture();
    library_.Unload();
  }

 private:
  CaptureLibrary& library_;
  bool running_ = true;
};

// How a lent frame's bytes are laid out, told by their count: rows of the
// canvas's width, packed. The first frame after the format change may still
// be in the 4-byte layout it was converted in (a still screen sends no other
// for a long time), and a monitor that changes size changes the frames.
enum class LentLayout { Unfit, Bgr, Bgrx };

LentLayout LayoutOf(int size, int width, int height) {
  const int64_t pixels = int64_t{width} * height;
  if (size == kBytesPerPixel * pixels) return LentLayout::Bgr;
  if (size == 4 * pixels) return LentLayout::Bgrx;
  return LentLayout::Unfit;
}

// B, G, R, X rows as B, G, R rows, the layout the encoders take.
void DropFourthBytes(const uint8_t* from, int64_t pixels, uint8_t* to) {
  for (int64_t i = 0; i < pixels; ++i, from += 4, to += 3) std::memcpy(to, from, 3);
}

}  // namespace

KeyFrameLimits KeyFrameLimitsFor(int32_t seconds, uint16_t fps) {
  const double f = seconds <= 5 ? 0.5 : seconds <= 30 ? 1.0 : seconds <= 120 ? 2.0 : 4.0;
  const double v = fps * f;
  KeyFrameLimits limits;
  limits.kmin = static_cast<int>(std::floor(0.8 * v));
  if (limits.kmin <= 0) limits.kmin = 1;
  limits.kmax = static_cast<int>(std::floor(1.25 * v + 0.9999999));
  if (limits.kmin >= limits.kmax) limits.kmax = limits.kmin + 1;
  const int cap = fps * 10 <= 300 ? 300 : fps * 10;
  limits.kmax = std::min(limits.kmax, cap);
  if (cap <= limits.kmin) limits.kmin = cap - 1;
  return limits;
}

CaptureRecordResult RecordGraphicsCapture(const CaptureRecording& r, EncoderDesign design,
                                          CaptureStatistics* statistics) {
  if (!platform_gdi::IsGraphicsCaptureSupported()) return Result::NoCaptureSupport;
  if (r.width < 1 || r.height < 1) return Result::NoSize;
  if (r.seconds < 1 || r.seconds > kMaxSeconds) return Result::BadLength;
  if (r.fps == 0) return Result::NoFrameRate;
  if (!r.outputFile) return Result::NoOutputPath;
  // From the toolkit's own folder, by full path: a library lying in the
  // current folder is never loaded.
  const std::string folder = ToolkitFolder();
  CaptureLibrary library;
  if (folder.empty() || !library.Bind(folder + PLATFORM_PATH_SEPARATOR + kCaptureLibraryFileName)) return Result::NoCaptureLibrary;
  return RecordThroughLibrary(r, library, design, statistics);
}

CaptureRecordResult RecordThroughLibrary(const CaptureRecording& r, CaptureLibrary& library, EncoderDesign design,
                                         CaptureStatistics* statistics, int ringSlots) {
  const CaptureBinding& capture = library.entries();
  const RecordingSlot slot;
  if (!slot.held()) return Result::CaptureRefused;
  int width = 0, height = 0;
  const int started = capture.InitRegionCapture(r.x, r.y, r.width, r.height, &width, &height);
  RunningCapture running(library);
  if (started != 1 || width < 1 || height < 1) {
    if (platform_gdi::CurrentDesktopSession() == platform_gdi::DesktopSession::kXwayland)
      DIAGNOSTIC_LINE("The capture did not start; on this Wayland desktop it goes through the screen-cast portal "
                      "and PipeWire");
    return Result::CaptureRefused;
  }
  capture.SetCursorCapture(r.captureCursor ? 1 : 0);
  if (capture.SetPixelFormatInt(kLayoutBgr) < 1) return Result::FormatRefused;
  if (!r.config) return Result::BadConfig;
  r.config->thread_level = 1;
  if (!WebPValidateConfig(r.config)) return Result::BadConfig;

  AnimPipeline pipeline;
  if (!pipeline.PreparePicture(width, height, /*useArgb=*/1)) return Result::PictureNotInitialised;
  if (!WebPPictureAlloc(&pipeline.picture())) return Result::NoPicture;
  int frameSize = 0, bufferedSize = 0, hasNewFrame = 0, stride = 0;
  if (capture.GetBufferInfo(&frameSize, &bufferedSize, &hasNewFrame, &stride) == 0 || stride == 0)
    return Result::NoBufferInfo;

  const FrameFormat format{&WebPPictureImportBGR, kBytesPerPixel * width, height, r.config, width, kBytesPerPixel, 1};
  std::unique_ptr<FrameEncoder> encoder =
      MakeFrameEncoder(design, pipeline, format, KeyFrameLimitsFor(r.seconds, r.fps), kCaptureRingBudget, ringSlots);

  const int32_t intervalMs = 1000 / r.fps;
  const int64_t durationMs = int64_t{r.seconds} * 1000;
  const ProgressSlot progress(r.progress);
  CaptureStatistics counts;
  counts.fps = r.fps;
  counts.frameIntervalMs = intervalMs;
  counts.expectedFrames = int64_t{r.fps} * r.seconds;
  bool screenLost = false;
  const void* screen = platform_gdi::CurrentScreen();
  std::vector<uint8_t> bgrScratch;  // a 4-byte frame made 3-byte
  {
    TimerResolution resolution;
    const double startTime = TimerSeconds();
    const uint64_t startTick = GetTickCountMs();
    const CaptureTimeline timeline(capture);
    TimedFrameFeed feed(*encoder, static_cast<size_t>(format.stride) * static_cast<size_t>(format.rows));
    uint64_t deadline = startTick;
    uint64_t lastNews = startTick;  // a frame, or the screen found still there
    int64_t elapsedMs = 0;
    do {
      elapsedMs = static_cast<int64_t>(GetTickCountMs() - startTick);
      if (!progress.ReportClamped(static_cast<double>(elapsedMs), static_cast<double>(durationMs))) break;
      const double cycleStart = TimerSeconds();
      int frameStride = 0, frameBytes = 0;
      if (const uint8_t* frame = capture.GetCapturedFramePtr(&frameStride, &frameBytes)) {
        // Asked at once: a frame arriving later moves the library's counter on.
        const int64_t takenMs = timeline.TakenAtMs(elapsedMs);
        lastNews = startTick + static_cast<uint64_t>(elapsedMs);
        const LentLayout layout = LayoutOf(frameBytes, width, height);
        const uint8_t* pixels = layout == LentLayout::Bgr ? frame : nullptr;
        if (layout == LentLayout::Bgrx &&
            TryAllocate([&] { bgrScratch.resize(static_cast<size_t>(format.stride) * static_cast<size_t>(format.rows)); })) {
          DropFourthBytes(frame, int64_t{width} * height, bgrScratch.data());
          pixels = bgrScratch.data();
        }
        // Copied (or dropped and counted) before the frame goes back.
        if (pixels) feed.Add(pixels, takenMs);
        capture.ReleaseCapturedFrame();
      } else if (GetTickCountMs() - lastNews >= kScreenCheckMs) {
        // No frame for a while: a still screen, or one that went away (the
        // capture then delivers nothing more, and says nothing).
        if (platform_gdi::ScreenGone(screen)) {
          screenLost = true;
          break;
        }
        lastNews = GetTickCountMs();
      }
      counts.busySeconds += TimerSeconds() - cycleStart;
      deadline += static_cast<uint64_t>(intervalMs);
      ++counts.cycles;
      // The schedule stays fixed to the start: a late cycle is made up by
      // skipping pauses, not by moving the deadlines.
      const auto pause =
          static_cast<int32_t>(static_cast<uint32_t>(deadline) - static_cast<uint32_t>(GetTickCountMs()));
      if (pause > 0 && pause <= intervalMs) Sleep(static_cast<DWORD>(pause));
    } while (elapsedMs < durationMs);

    const double closingStart = TimerSeconds();
    feed.Finish();
    // The last frame lasts until the recording ended, not until the encoder
    // has caught up (and at least a moment, on a coarser tick count).
    const auto closingMs = std::max(static_cast<int32_t>(GetTickCountMs() - startTick), feed.lastMs() + 1);
    encoder->Close(closingMs);
    counts.dropped = encoder->dropped();
    counts.busySeconds += TimerSeconds() - closingStart + encoder->encodeSeconds();
    counts.totalSeconds = TimerSeconds() - startTime;
    counts.frames = feed.handed() - counts.dropped;
    PrintCaptureStatistics(counts);
    if (screenLost) {
      const int32_t screenLostAtMs = closingMs;
      DIAGNOSTIC_LINE(screenLostAtMs);
    }
  }
  if (statistics) *statistics = counts;
  AnimStep step = encoder->Assemble(r.loopCount);
  encoder.reset();
  running.End();
  if (step == AnimStep::Done) step = pipeline.WriteAssembled(r.outputFile);
  if (screenLost && step != AnimStep::WriteFailed) return Result::ScreenLost;
  return kFinishCodes(step);
}

}  // namespace kestrin

KESTRIN_API int32_t WebP_CreateWebPCreateAnimFromGraphicsCapture(int32_t x, int32_t y, int32_t width, int32_t height,
                                                                 int32_t seconds, uint16_t fps,
                                                                 const WCHAR* outputFile, uint8_t captureCursor,
                                                                 int32_t loopCount, WebPConfig* config,
                                                                 ProgressCallback progress) {
  const kestrin::CaptureRecording recording = {x,         y,         width,  height, seconds, fps, outputFile,
                                               captureCursor != 0, loopCount, config, progress};
  return kestrin::Code(kestrin::RecordGraphicsCapture(recording, kestrin::EncoderDesign::ChangedAreas));
}
