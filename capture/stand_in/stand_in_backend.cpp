// The capture backend over the platform layer's graphics-capture stand-in
// (X11): each object of ours holds one reference to the stand-in's.
#include <new>

#include "capture_backend.h"
#include "graphics_capture/graphics_capture.h"

namespace scrivel {
namespace {

// Wraps graphics-capture API objects in the library's own capture classes, so that the rest of the
// library sees only FrameSize, PoolFormat, plain integer tokens and owning pointers. The backend
// makes the device, the item and the pool; the pool then makes the session and hands out frames.
// An abstract device or item passed back in is cast to its wrapper class unchecked, so it must
// come from this same backend. Failures travel as HRESULT or ItemResult codes, and running out of
// memory while wrapping or registering a handler becomes such a code too.
FrameSize FromApi(SizeInt32 size) { return {size.Width, size.Height}; }
SizeInt32 ToApi(FrameSize size) { return {size.width, size.height}; }
// The number is carried over unchanged, so PoolFormat's values must equal those of
// DirectXPixelFormat.
DirectXPixelFormat ToApi(PoolFormat format) { return static_cast<DirectXPixelFormat>(format); }

// The nothrow new gives null instead of throwing, and then no constructor runs: `out` ends up
// empty and the arguments have not been moved from.
template <class Made, class... Arguments>
HRESULT Make(std::unique_ptr<Made>& out, Arguments&&... arguments) {
  out.reset(new (std::nothrow) Made(std::forward<Arguments>(arguments)...));
  return out ? S_OK : E_OUTOFMEMORY;
}

class StandInDevice final : public CaptureDevice {
 public:
  explicit StandInDevice(ComPtr<IDirect3DDevice> device) : device(std::move(device)) {}
  // Public because ApiDevice reads it when a pool is created or recreated.
  ComPtr<IDirect3DDevice> device;
};

IDirect3DDevice* ApiDevice(CaptureDevice& device) { return static_cast<StandInDevice&>(device).device.get(); }

class StandInFrame final : public CaptureFrame {
 public:
  explicit StandInFrame(ComPtr<Direct3D11CaptureFrame> frame) : frame_(std::move(frame)) {}
  // Closes the frame as soon as its owner drops it, not when the last reference goes. In the
  // graphics-capture API this gives the buffer back to the pool, which has only a few. `frame_`
  // must not be null; TryGetNextFrame checks that before wrapping.
  ~StandInFrame() override { frame_->Close(); }
  HRESULT ContentSize(FrameSize* size) override {
    SizeInt32 content;
    HRESULT result = frame_->ContentSize(&content);
    if (SUCCEEDED(result)) *size = FromApi(content);
    return result;
  }
  // Goes from the frame to its surface, from there to the DXGI access interface, and from that to
  // the D3D11 texture. Each step runs only if the one before succeeded, so the first failure is
  // the code returned.
  HRESULT Texture(ComPtr<ID3D11Texture2D>& texture) override {
    ComPtr<IDirect3DSurface> surface;
    ComPtr<IDirect3DDxgiInterfaceAccess> access;
    HRESULT result = frame_->Surface(surface.put());
    if (SUCCEEDED(result)) result = surface.As(access);
    if (SUCCEEDED(result)) result = access->GetInterface(texture.put());
    return result;
  }

 private:
  ComPtr<Direct3D11CaptureFrame> frame_;
};

class StandInSession final : public CaptureSession {
 public:
  explicit StandInSession(ComPtr<GraphicsCaptureSession> session) : session_(std::move(session)) {}
  HRESULT StartCapture() override { return session_->StartCapture(); }
  // The setting belongs to a later session interface, which is queried for on each call. Where the
  // session does not offer it, the query's failure code is returned and nothing is set.
  HRESULT SetCursorCaptureEnabled(bool enabled) override {
    ComPtr<IGraphicsCaptureSession2> session;
    HRESULT result = session_.As(session);
    return SUCCEEDED(result) ? session->put_IsCursorCaptureEnabled(enabled) : result;
  }
  HRESULT SetBorderRequired(bool required) override {
    ComPtr<IGraphicsCaptureSession3> session;
    HRESULT result = session_.As(session);
    return SUCCEEDED(result) ? session->put_IsBorderRequired(required) : result;
  }
  HRESULT Close() override { return session_->Close(); }

 private:
  ComPtr<GraphicsCaptureSession> session_;
};

class StandInItem final : public CaptureItem {
 public:
  explicit StandInItem(ComPtr<GraphicsCaptureItem> item) : item(std::move(item)) {}
  HRESULT Size(FrameSize* size) override {
    SizeInt32 made;
    HRESULT result = item->Size(&made);
    if (SUCCEEDED(result)) *size = FromApi(made);
    return result;
  }
  HRESULT AddClosed(ItemClosedHandler handler, int64_t* token) override {
    EventRegistrationToken registered{0};
    // Stays the result if building the callback throws bad_alloc, so the exception becomes an
    // error code.
    HRESULT result = E_OUTOFMEMORY;
    try {
      // The sender is only compared with the record's item, never used.
      result = item->add_Closed([handler, self = this](GraphicsCaptureItem*, IInspectable*) { handler(self); },
                                &registered);
    } catch (const std::bad_alloc&) {
    }
    if (SUCCEEDED(result)) *token = registered.value;
    return result;
  }
  HRESULT RemoveClosed(int64_t token) override { return item->remove_Closed({token}); }

  ComPtr<GraphicsCaptureItem> item;
};

class StandInPool final : public CaptureFramePool {
 public:
  explicit StandInPool(ComPtr<Direct3D11CaptureFramePool> pool) : pool_(std::move(pool)) {}
  // The handler gets this wrapper's address, not the API's sender, because OnFrameArrived compares
  // it with the record's framePool. Moving the owning unique_ptr keeps that address.
  HRESULT AddFrameArrived(FrameArrivedHandler handler, int64_t* token) override {
    EventRegistrationToken registered{0};
    HRESULT result = E_OUTOFMEMORY;
    try {
      result = pool_->add_FrameArrived(
          [handler, self = this](Direct3D11CaptureFramePool*, IInspectable*) { handler(self); }, &registered);
    } catch (const std::bad_alloc&) {
    }
    if (SUCCEEDED(result)) *token = registered.value;
    return result;
  }
  HRESULT RemoveFrameArrived(int64_t token) override { return pool_->remove_FrameArrived({token}); }
  HRESULT TryGetNextFrame(std::unique_ptr<CaptureFrame>& frame) override {
    ComPtr<Direct3D11CaptureFrame> next;
    HRESULT result = pool_->TryGetNextFrame(next.put());
    // A success code can come with no frame. `frame` is then emptied and the code passed on, so
    // callers must check both, as OnFrameArrived does.
    if (FAILED(result) || !next) {
      frame.reset();
      return result;
    }
    std::unique_ptr<StandInFrame> wrapped;
    // `next` is copied, not moved, so it can still be closed below if wrapping fails.
    HRESULT made = Make(wrapped, next);
    if (FAILED(made)) {
      // No StandInFrame exists here whose destructor would close the frame.
      next->Close();
      return made;
    }
    frame = std::move(wrapped);
    return S_OK;
  }
  // Works on the existing pool object, so the wrapper's address, which handlers receive as sender,
  // stays the same.
  HRESULT Recreate(CaptureDevice& device, PoolFormat format, int32_t buffers, FrameSize size) override {
    return pool_->Recreate(ApiDevice(device), ToApi(format), buffers, ToApi(size));
  }
  HRESULT CreateCaptureSession(CaptureItem& item, std::unique_ptr<CaptureSession>& session) override {
    ComPtr<GraphicsCaptureSession> made;
    HRESULT result = pool_->CreateCaptureSession(static_cast<StandInItem&>(item).item.get(), made.put());
    if (FAILED(result)) return result;
    std::unique_ptr<StandInSession> wrapped;
    result = Make(wrapped, std::move(made));
    // Assigned only on success; after a failure the caller's pointer is as it was.
    if (SUCCEEDED(result)) session = std::move(wrapped);
    return result;
  }
  HRESULT Close() override { return pool_->Close(); }

 private:
  ComPtr<Direct3D11CaptureFramePool> pool_;
};

// Fetches the class's activation factory as a plain IInspectable, then queries it for the
// interface deduced from `factory`.
template <class Factory>
HRESULT GetFactory(const WCHAR* className, ComPtr<Factory>& factory) {
  ComPtr<IInspectable> object;
  HRESULT result = RoGetActivationFactory(className, object.put());
  if (FAILED(result)) return result;
  return object.As(factory);
}

// Shared by the window and monitor variants, which differ only in `create`. A missing factory
// gives kLookupFailed; a refused target, a null item or a failed allocation gives kNotCapturable.
// `item` is set only with kCreated.
template <class Create>
ItemResult CreateItem(std::unique_ptr<CaptureItem>& item, Create create) {
  ComPtr<IGraphicsCaptureItemInterop> interop;
  if (FAILED(GetFactory(WIDE_TEXT("Windows.Graphics.Capture.GraphicsCaptureItem"), interop)))
    return ItemResult::kLookupFailed;
  ComPtr<GraphicsCaptureItem> made;
  if (FAILED(create(*interop.get(), made.put())) || !made) return ItemResult::kNotCapturable;
  std::unique_ptr<StandInItem> wrapped;
  if (FAILED(Make(wrapped, std::move(made)))) return ItemResult::kNotCapturable;
  item = std::move(wrapped);
  return ItemResult::kCreated;
}

class StandInBackend final : public CaptureBackend {
 public:
  HRESULT CreateDevice(IDXGIDevice* device, std::unique_ptr<CaptureDevice>& captureDevice) override {
    ComPtr<IInspectable> inspectable;
    HRESULT result = CreateDirect3D11DeviceFromDXGIDevice(device, inspectable.put());
    // A null object with a success code returns that code and leaves `captureDevice` untouched, so
    // the caller must look at the pointer too.
    if (FAILED(result) || !inspectable) return result;
    ComPtr<IDirect3DDevice> wanted;
    result = inspectable.As(wanted);
    if (FAILED(result)) return result;
    std::unique_ptr<StandInDevice> wrapped;
    result = Make(wrapped, std::move(wanted));
    if (SUCCEEDED(result)) captureDevice = std::move(wrapped);
    return result;
  }
  ItemResult CreateItemForWindow(HWND window, std::unique_ptr<CaptureItem>& item) override {
    // Capturing by reference is enough, as CreateItem calls the lambda before it returns.
    return CreateItem(item, [&](IGraphicsCaptureItemInterop& interop, GraphicsCaptureItem** made) {
      return interop.CreateForWindow(window, made);
    });
  }
  ItemResult CreateItemForMonitor(HMONITOR monitor, std::unique_ptr<CaptureItem>& item) override {
    return CreateItem(item, [&](IGraphicsCaptureItemInterop& interop, GraphicsCaptureItem** made) {
      return interop.CreateForMonitor(monitor, made);
    });
  }
  // A free-threaded pool raises FrameArrived on its own worker thread and needs no dispatcher
  // queue on the creating one, which is why the frame handler locks frameMutex.
  HRESULT CreateFreeThreadedPool(CaptureDevice& device, PoolFormat format, int32_t buffers, FrameSize size,
                                 std::unique_ptr<CaptureFramePool>& pool) override {
    ComPtr<IDirect3D11CaptureFramePoolStatics2> factory;
    HRESULT result = GetFactory(WIDE_TEXT("Windows.Graphics.Capture.Direct3D11CaptureFramePool"), factory);
    if (FAILED(result)) return result;
    ComPtr<Direct3D11CaptureFramePool> made;
    result = factory->CreateFreeThreaded(ApiDevice(device), ToApi(format), buffers, ToApi(size), made.put());
    if (FAILED(result)) return result;
    std::unique_ptr<StandInPool> wrapped;
    result = Make(wrapped, std::move(made));
    if (SUCCEEDED(result)) pool = std::move(wrapped);
    return result;
  }
};

}  // namespace

CaptureBackend& Backend() {
  // Built on the first call, which C++ makes safe across threads, and shared by all callers.
  static StandInBackend backend;
  return backend;
}

}  // namespace scrivel
