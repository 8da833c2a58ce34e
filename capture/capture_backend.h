// What the capture logic asks of the capture API beneath it: the Direct3D
// device as the API takes it, capture items with their Closed event, the
// free-threaded frame pool with its FrameArrived event, frames and sessions.
// Each build links one backend: Windows.Graphics.Capture on Windows
// (capture/winrt), the stand-in over X11 elsewhere (capture/stand_in). The
// logic owns these objects; each holds the API's own references and releases
// them when it goes, without closing anything (Close does that).
#pragma once

#include <cstdint>
#include <memory>

#include "capture_platform.h"

namespace scrivel {

struct FrameSize {
  int32_t width;
  int32_t height;
};

// The frame pool's pixel formats (the DirectXPixelFormat values).
enum class PoolFormat : int32_t {
  kR8G8B8A8 = 28,
  kB8G8R8A8 = 87,
};

class CaptureFramePool;
class CaptureItem;

// The logic's event handlers, called on the API's threads with the object
// that raised the event.
using FrameArrivedHandler = void (*)(CaptureFramePool* sender);
using ItemClosedHandler = void (*)(CaptureItem* sender);

// The Direct3D device wrapped for the capture API.
class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
};

// One frame taken from the pool; going, it is closed and released.
class CaptureFrame {
 public:
  virtual ~CaptureFrame() = default;
  // The size of what was captured, which may differ from the texture's.
  virtual HRESULT ContentSize(FrameSize* size) = 0;
  // The frame's surface as a Direct3D 11 texture.
  virtual HRESULT Texture(ComPtr<ID3D11Texture2D>& texture) = 0;
};

class CaptureSession {
 public:
  virtual ~CaptureSession() = default;
  virtual HRESULT StartCapture() = 0;
  // Fail where the system's session has no such setting.
  virtual HRESULT SetCursorCaptureEnabled(bool enabled) = 0;
  virtual HRESULT SetBorderRequired(bool required) = 0;
  virtual HRESULT Close() = 0;
};

class CaptureItem {
 public:
  virtual ~CaptureItem() = default;
  // The window's or monitor's size when the item was made.
  virtual HRESULT Size(FrameSize* size) = 0;
  virtual HRESULT AddClosed(ItemClosedHandler handler, int64_t* token) = 0;
  virtual HRESULT RemoveClosed(int64_t token) = 0;
};

class CaptureFramePool {
 public:
  virtual ~CaptureFramePool() = default;
  virtual HRESULT AddFrameArrived(FrameArrivedHandler handler, int64_t* token) = 0;
  virtual HRESULT RemoveFrameArrived(int64_t token) = 0;
  // The oldest unread frame; S_OK and none when there is none.
  virtual HRESULT TryGetNextFrame(std::unique_ptr<CaptureFrame>& frame) = 0;
  // Format, buffer count and size for the frames that follow; the event
  // registrations stay.
  virtual HRESULT Recreate(CaptureDevice& device, PoolFormat format, int32_t buffers, FrameSize size) = 0;
  virtual HRESULT CreateCaptureSession(CaptureItem& item, std::unique_ptr<CaptureSession>& session) = 0;
  // Delivers nothing more once it returns.
  virtual HRESULT Close() = 0;
};

enum class ItemResult {
  kCreated,
  kNotCapturable,  // the handle names nothing that can be captured
  kLookupFailed,   // the item factory could not be had
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  // The capture API's device over `device`; S_OK with none when the API
  // answered without one.
  virtual HRESULT CreateDevice(IDXGIDevice* device, std::unique_ptr<CaptureDevice>& captureDevice) = 0;
  virtual ItemResult CreateItemForWindow(HWND window, std::unique_ptr<CaptureItem>& item) = 0;
  virtual ItemResult CreateItemForMonitor(HMONITOR monitor, std::unique_ptr<CaptureItem>& item) = 0;
  // A pool whose FrameArrived is raised on the API's threads, not the caller's.
  virtual HRESULT CreateFreeThreadedPool(CaptureDevice& device, PoolFormat format, int32_t buffers, FrameSize size,
                                         std::unique_ptr<CaptureFramePool>& pool) = 0;
};

// The build's backend.
CaptureBackend& Backend();

}  // namespace scrivel
