#include "anim_read/player/playback_thread.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <atomic>

#include "anim_read/anim_frame_set.h"
#include "anim_read/player/player_pixels.h"
#include "anim_read/player/player_registry.h"
#include "anim_read/player/player_surface.h"
#include "anim_write/progress.h"
#include "frame/diagnostics.h"
#include "frame/file_io.h"
#include "frame/result_code.h"
#include "frame/webp_owners.h"
#include "kernel/clock.h"
#include "kestrin_anim_read.h"

namespace kestrin {
namespace {

// The start-up codes the handle's status and the callback receive.
enum class StartResult : int32_t {
  Started = 0, EmptyFile = -1, NotWebP = -2, NotAnimated = -3, NoDecoder = -4, NoAnimationInfo = -5,
  NoFrameList = -6, NoSurface = -7,
};

void ReportStartFailure(PlayerHandle& handle, StartResult result) {
  switch (result) {
    case StartResult::EmptyFile: DIAGNOSTIC_LINE("Error filesize = 0"); break;
    case StartResult::NotWebP: DIAGNOSTIC_LINE("Error in WebPGetFeaturesInternal function"); break;
    case StartResult::NotAnimated: DIAGNOSTIC_LINE("No animation file!"); break;
    case StartResult::NoDecoder: DIAGNOSTIC_LINE("Error in WebPAnimDecoderNew function"); break;
    case StartResult::NoAnimationInfo: DIAGNOSTIC_LINE("Error in WebPAnimDecoderGetInfo function"); break;
    case StartResult::NoFrameList: DIAGNOSTIC_LINE("Error in AllocateFrames"); break;
    case StartResult::NoSurface: DIAGNOSTIC_LINE("Error creating the window's drawing surface"); break;
    case StartResult::Started: return;
  }
  // WebP_PlayAnimFile reads it on its own thread after its wait.
  std::atomic_ref<int32_t>(handle.status).store(Code(result), std::memory_order_release);
  if (handle.callback) handle.callback(Code(result), 0);
}

// Sleeps until `dueTick` of the millisecond tick count; at once when it has passed.
void WaitUntil(DWORD dueTick) {
  const int32_t delay = static_cast<int32_t>(dueTick - GetTickCount());
  if (delay <= 0) return;
  LARGE_INTEGER interval;
  interval.QuadPart = -static_cast<LONGLONG>(delay) * 10000;  // relative, in 100 ns units
  NtDelayExecution(FALSE, &interval);
}

// What one playback holds for its whole life. Members go in reverse order:
// the decoder, the file's bytes, the drawing surface, the frame list.
class Playback : NonCopyable {
 public:
  explicit Playback(PlayerHandle& handle) : handle_(handle), registry_(PlayerRegistry::Instance()) {}

  StartResult Start();
  // Pass after pass while the registry admits the handle.
  void Play();

 private:
  // One pass from the first frame; the number of frames it showed.
  uint32_t PlayPass();

  PlayerHandle& handle_;
  PlayerRegistry& registry_;
  AnimFrameSetOwner frames_;
  PlaybackSurface surface_;
  FileBytes file_;
  WebPData data_{};
  AnimDecoderOwner decoder_;
};

StartResult Playback::Start() {
  if (QueryFileSize(handle_.fileName) == 0) return StartResult::EmptyFile;
  // A missing file ends here too: it has no size, so it cannot be read.
  if (file_.Load(handle_.fileName) <= 0) return StartResult::NotWebP;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file_.bytes, static_cast<size_t>(file_.size), &features) != VP8_STATUS_OK)
    return StartResult::NotWebP;
  if (!features.has_animation) return StartResult::NotAnimated;

  data_ = WebPData{file_.bytes, static_cast<size_t>(file_.size)};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options) || !decoder_.Open(data_, &options)) return StartResult::NoDecoder;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder_.get(), &info)) return StartResult::NoAnimationInfo;

  // Only the frames' durations are kept: frames are drawn as they are decoded.
  AnimFrameSet& set = frames_.set();
  set.kind = 1;
  set.canvasWidth = info.canvas_width;
  set.canvasHeight = info.canvas_height;
  set.loopCount = info.loop_count;
  set.bgColor = info.bgcolor;
  if (!AllocateFrameDurations(set, info.frame_count)) return StartResult::NoFrameList;
  if (!surface_.Open(static_cast<HWND>(handle_.window), set.canvasWidth, set.canvasHeight))
    return StartResult::NoSurface;
  return StartResult::Started;
}

uint32_t Playback::PlayPass() {
  AnimFrameSet& set = frames_.set();
  const size_t pixelCount = static_cast<size_t>(set.canvasWidth) * set.canvasHeight;
  const DWORD startTick = GetTickCount();
  int previousTimestamp = 0;
  uint32_t shown = 0;
  for (uint32_t n = 1; n <= set.frameCount; ++n) {
    // The stop signal is looked at once per frame, before it is decoded.
    if (!WebPAnimDecoderHasMoreFrames(decoder_.get()) || !registry_.Plays(&handle_)) break;
    // A 0 stops playback after this frame, which is still shown for its time.
    if (handle_.callback && handle_.callback(ProgressPercent(n, set.frameCount), 0) == 0)
      registry_.Withdraw(&handle_);
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder_.get(), &canvas, &timestamp)) break;
    set.frames[n - 1].durationMs = timestamp - previousTimestamp;
    const bool notOpaque = ConvertCanvasToDib(canvas, pixelCount, surface_.pixels());
    // A failed draw (the window has gone) changes nothing about the timing.
    surface_.Draw(notOpaque, handle_.drawWidth, handle_.drawHeight);
    ++shown;
    // Timestamps are each frame's end time: it stays until the pass's start plus it.
    WaitUntil(startTick + static_cast<DWORD>(timestamp));
    previousTimestamp = timestamp;
  }
  return shown;
}

void Playback::Play() {
  while (registry_.Plays(&handle_)) {
    // A pass that shows nothing (its first frame does not decode) would be
    // retried at once, for ever: playback ends as if told to stop.
    if (PlayPass() == 0) {
      registry_.Withdraw(&handle_);
      return;
    }
    // Each pass decodes from the start with a new decoder on the same bytes.
    if (!registry_.Plays(&handle_) || !decoder_.Open(data_)) return;
  }
}

PIXEL_LIMITS callersLimits{PIXEL_LIMIT_DEFAULT_IMAGE, PIXEL_LIMIT_DEFAULT_CONVERSION};

}  // namespace

void HandPixelLimitsToPlayback(const PIXEL_LIMITS& limits) { callersLimits = limits; }

DWORD WINAPI RunPlayback(LPVOID parameter) {
  SetThreadPixelLimits(&callersLimits);
  PlayerHandle& handle = *static_cast<PlayerHandle*>(parameter);
  Playback playback(handle);
  const StartResult started = playback.Start();
  if (started == StartResult::Started)
    playback.Play();
  else
    ReportStartFailure(handle, started);
  return 0;
}

}  // namespace kestrin
