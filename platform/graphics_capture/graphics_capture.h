// Windows.Graphics.Capture: the subset the capture library uses, over X11,
// and on a Wayland desktop over its screen-cast portal and PipeWire.
//
// - A window item follows that X window: with the Composite extension its
//   named pixmap, so a covered window is captured whole; otherwise the pixels
//   it shows on the screen. A monitor item is that monitor's rectangle of the
//   root window. Closed is raised when the window is destroyed or the monitor
//   is no longer listed, while a session on the item runs.
// - A free-threaded frame pool runs a worker thread of its own once its session
//   has started: the first frame right away, then one whenever the X server
//   reports a change (XDamage), at most one per refresh interval of the
//   monitor (RandR; 60 Hz when unknown). FrameArrived is raised on that
//   thread. Each frame holds one of the pool's buffers until it is released;
//   while every buffer is held, changes wait. While unread frames wait in the
//   pool, FrameArrived is raised again once per refresh interval, so a handler
//   that left frames there (a paused capture) is offered them again instead of
//   the capture stalling with a full pool.
// - Textures are the pool's format: B, G, R, A or R, G, B, A, alpha 255, the
//   pool's size; a content larger than the pool is cut, a smaller one leaves
//   the rest 0.
// - IsBorderRequired is stored only: nothing is drawn around a capture on X11.
//   IsCursorCaptureEnabled composites the pointer's image (XFixes) into frames.
// - On Xwayland (a Wayland desktop's X server) a monitor item is a cast of
//   the monitor the portal chooses, asked for without the cursor (enabling
//   it fails); its frames come from PipeWire's thread into the same pool.
//   Window items stay X11's: an X client's window has its own pixels there.
#pragma once

#include <functional>

#include "gdi/gdi.h"
#include "graphics_capture/d3d11.h"

typedef struct SizeInt32 {
  int32_t Width;
  int32_t Height;
} SizeInt32;

typedef struct EventRegistrationToken {
  int64_t value;
} EventRegistrationToken;

enum class DirectXPixelFormat : int32_t {
  R8G8B8A8UIntNormalized = 28,
  B8G8R8A8UIntNormalized = 87,
};

class IClosable : public virtual IUnknown {
 public:
  virtual HRESULT Close() = 0;
};

// The device as the capture interface takes it.
class IDirect3DDevice : public virtual IUnknown {};

// Result: an object that answers QueryInterface for IDirect3DDevice.
HRESULT CreateDirect3D11DeviceFromDXGIDevice(IDXGIDevice* device, IInspectable** result);

class IDirect3DSurface : public virtual IUnknown {};

class IDirect3DDxgiInterfaceAccess : public virtual IUnknown {
 public:
  // The surface's texture.
  virtual HRESULT GetInterface(ID3D11Texture2D** texture) = 0;
};

class GraphicsCaptureItem : public virtual IUnknown {
 public:
  using ClosedHandler = std::function<void(GraphicsCaptureItem* sender, IInspectable* arguments)>;
  // The window's or monitor's size when the item was made.
  virtual HRESULT Size(SizeInt32* size) = 0;
  virtual HRESULT add_Closed(ClosedHandler handler, EventRegistrationToken* token) = 0;
  virtual HRESULT remove_Closed(EventRegistrationToken token) = 0;
};

class IGraphicsCaptureItemInterop : public virtual IUnknown {
 public:
  // E_INVALIDARG when the handle names no window (or monitor).
  virtual HRESULT CreateForWindow(HWND window, GraphicsCaptureItem** item) = 0;
  virtual HRESULT CreateForMonitor(HMONITOR monitor, GraphicsCaptureItem** item) = 0;
};

class Direct3D11CaptureFrame : public IClosable {
 public:
  // The size of what was captured, which may differ from the texture's.
  virtual HRESULT ContentSize(SizeInt32* size) = 0;
  virtual HRESULT Surface(IDirect3DSurface** surface) = 0;
};

class GraphicsCaptureSession : public IClosable {
 public:
  // Fails when the item can no longer be captured, or on a second start.
  virtual HRESULT StartCapture() = 0;
};

class IGraphicsCaptureSession2 : public virtual IUnknown {
 public:
  virtual HRESULT put_IsCursorCaptureEnabled(bool enabled) = 0;
};

class IGraphicsCaptureSession3 : public virtual IUnknown {
 public:
  virtual HRESULT put_IsBorderRequired(bool required) = 0;
};

class Direct3D11CaptureFramePool : public IClosable {
 public:
  using FrameArrivedHandler = std::function<void(Direct3D11CaptureFramePool* sender, IInspectable* arguments)>;
  virtual HRESULT add_FrameArrived(FrameArrivedHandler handler, EventRegistrationToken* token) = 0;
  virtual HRESULT remove_FrameArrived(EventRegistrationToken token) = 0;
  // The oldest unread frame, or S_OK with null when there is none.
  virtual HRESULT TryGetNextFrame(Direct3D11CaptureFrame** frame) = 0;
  // New format, buffer count and size for the frames that follow, the first
  // of them without waiting for a change; the event registrations stay,
  // frames already handed out keep their buffers.
  virtual HRESULT Recreate(IDirect3DDevice* device, DirectXPixelFormat format, int32_t bufferCount,
                           SizeInt32 size) = 0;
  virtual HRESULT CreateCaptureSession(GraphicsCaptureItem* item, GraphicsCaptureSession** session) = 0;
};

class IDirect3D11CaptureFramePoolStatics2 : public virtual IUnknown {
 public:
  virtual HRESULT CreateFreeThreaded(IDirect3DDevice* device, DirectXPixelFormat format, int32_t bufferCount,
                                     SizeInt32 size, Direct3D11CaptureFramePool** pool) = 0;
};

// The activation factories of "Windows.Graphics.Capture.GraphicsCaptureItem"
// and "Windows.Graphics.Capture.Direct3D11CaptureFramePool"; query the result
// for the interface wanted.
HRESULT RoGetActivationFactory(const WCHAR* className, IInspectable** factory);
