/*
 * Turns one portal cast into a capture item, and the item into frame sources that read the cast's
 * PipeWire stream. CreateScreenCastMonitorItem starts the cast and gives it to the item, whose
 * MakeSource shares it with each source. Start opens the stream and has to succeed before any call
 * that reads it. ReadNews then tells whether a newer frame has come or the cast has ended, and
 * Capture copies the newest frame into a texture.
 */
#include "graphics_capture/screencast_items.h"

#include <memory>
#include <new>
#include <utility>

#include "graphics_capture/stream_pixels.h"
#include "screencast/pipewire_stream.h"
#include "screencast/screencast_portal.h"

namespace graphics_capture {
namespace {

using platform_screencast::ScreenCast;
using platform_screencast::VideoFrame;
using platform_screencast::VideoStream;

// The producer may wait for the compositor's first frame before it agrees.
constexpr int kNegotiationTimeoutMs = 15000;
// The portal's session is asked this often whether it is still open.
constexpr int kSessionRecheckMs = 250;

class ScreenCastSource final : public FrameSource {
 public:
  explicit ScreenCastSource(std::shared_ptr<ScreenCast> cast) : cast_(std::move(cast)) {}

  bool Start() override {
    return platform_screencast::OpenVideoStream(cast_->pipeWireDescriptor(), cast_->node(), kNegotiationTimeoutMs,
                                                stream_) == platform_screencast::StreamResult::kStreaming;
  }
  int EventDescriptor() override { return stream_->EventDescriptor(); }
  bool NewsQueued() override { return false; }
  int RecheckInterval() override { return kSessionRecheckMs; }
  SourceNews ReadNews() override {
    stream_->Acknowledge();
    SourceNews news;
    stream_->WithNewestFrame([&](const VideoFrame& frame) {
      // A wake-up without a new frame finds the sequence equal to seen_ and reports no change. As
      // seen_ starts at 0, a frame numbered 0 is no change either.
      news.changed = frame.sequence != seen_;
      seen_ = frame.sequence;
    });
    news.closed = stream_->Ended() || !cast_->Open();
    return news;
  }
  double RefreshRate() override { return stream_->FrameRate(); }

  // The portal was asked for no cursor: none to draw.
  bool Capture(TextureMemory& memory, SizeInt32 size, DirectXPixelFormat format, bool, SizeInt32& content) override {
    bool captured = false;
    stream_->WithNewestFrame([&](const VideoFrame& frame) {
      // Nothing is copied for sequence 0: Capture returns false and leaves content and the texture
      // as they were.
      if (frame.sequence == 0) return;
      content = {frame.width, frame.height};
      CopyStreamFrame(frame, memory, size, format);
      captured = true;
    });
    return captured;
  }

 private:
  // Declared before stream_, so the stream is destroyed first, while the cast it was opened on is
  // still held.
  std::shared_ptr<ScreenCast> cast_;
  std::unique_ptr<VideoStream> stream_;
  uint64_t seen_ = 0;
};

class ScreenCastItem final : public CaptureItem {
 public:
  ScreenCastItem(std::shared_ptr<ScreenCast> cast, SizeInt32 size) : CaptureItem(size), cast_(std::move(cast)) {}
  std::unique_ptr<FrameSource> MakeSource(Device&) override { return std::make_unique<ScreenCastSource>(cast_); }
  bool ShowsCursor() const override { return false; }

 private:
  std::shared_ptr<ScreenCast> cast_;
};

}  // namespace

HRESULT CreateScreenCastMonitorItem(HMONITOR monitor, GraphicsCaptureItem** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  // Checked before the cast starts, so a bad handle never reaches the portal.
  if (!monitor || !GetMonitorInfoA(monitor, &info)) return E_INVALIDARG;
  std::unique_ptr<ScreenCast> cast;
  switch (platform_screencast::StartScreenCast(platform_screencast::CastSource::kMonitor, cast)) {
    case platform_screencast::CastResult::kStarted:
      break;
    case platform_screencast::CastResult::kRefused:
      return E_ACCESSDENIED;
    default:
      return E_FAIL;
  }
  SizeInt32 size = {cast->width(), cast->height()};
  // One missing dimension replaces both: a cast of 0 x 1080 on a monitor from left 1920 to right
  // 3840 gets width 1920.
  if (size.Width < 1 || size.Height < 1)
    size = {info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top};
  *item = new (std::nothrow) ScreenCastItem(std::shared_ptr<ScreenCast>(std::move(cast)), size);
  return *item ? S_OK : E_OUTOFMEMORY;
}

}  // namespace graphics_capture
