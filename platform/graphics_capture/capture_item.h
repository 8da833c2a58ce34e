// Capture items: a window or a monitor of the display.
#pragma once

#include <memory>

#include "graphics_capture/device.h"
#include "graphics_capture/event_source.h"
#include "graphics_capture/frame_source.h"

namespace graphics_capture {

class CaptureItem : public GraphicsCaptureItem {
 public:
  explicit CaptureItem(SizeInt32 size) : size_(size) {}
  HRESULT Size(SizeInt32* size) override {
    if (!size) return E_POINTER;
    *size = size_;
    return S_OK;
  }
  HRESULT add_Closed(ClosedHandler handler, EventRegistrationToken* token) override {
    return closed_.Add(std::move(handler), token);
  }
  HRESULT remove_Closed(EventRegistrationToken token) override { return closed_.Remove(token); }

  void RaiseClosed() { closed_.Raise(static_cast<GraphicsCaptureItem*>(this)); }
  // A source of frames for this item on the device's connection.
  virtual std::unique_ptr<FrameSource> MakeSource(Device& device) = 0;
  // Whether its frames can show the pointer (IsCursorCaptureEnabled).
  virtual bool ShowsCursor() const { return true; }

 private:
  SizeInt32 size_;
  EventSource<ClosedHandler> closed_;
};

}  // namespace graphics_capture
