// The capture backend over Windows.Graphics.Capture: each object of ours
// holds one reference to the Runtime's object, and every reference taken on
// the way (factories, surfaces, handlers, queried interfaces) is an owner's
// that lets go on every path.
#include <new>
#include <utility>

#include "capture_backend.h"
#include "winrt/event_handler.h"
#include "winrt/runtime_entry_points.h"

namespace scrivel {
namespace {

using namespace scrivel::abi;

abi::SizeInt32 ToApi(FrameSize size) { return {size.width, size.height}; }
// A plain cast with no table between, so PoolFormat's values must equal the Runtime's numbers,
// such as 87 for B8G8R8A8.
DirectXPixelFormat ToApi(PoolFormat format) { return static_cast<DirectXPixelFormat>(format); }

// Turns a failed allocation into an HRESULT instead of an exception. `out` is null then, and the
// constructor has not run, so a ComPtr passed with std::move still holds its reference and lets go
// of it in the caller.
template <class Made, class... Arguments>
HRESULT Make(std::unique_ptr<Made>& out, Arguments&&... arguments) {
  out.reset(new (std::nothrow) Made(std::forward<Arguments>(arguments)...));
  return out ? S_OK : E_OUTOFMEMORY;
}

// Close through the IClosable every closable Runtime object also has.
template <class Object>
HRESULT CloseObject(const ComPtr<Object>& object) {
  ComPtr<IClosable> closable;
  HRESULT result = object.As(closable);
  return SUCCEEDED(result) ? closable->Close() : result;
}

// The interface ID comes from the ComPtr's own type, so what is asked for and the pointer that
// receives it cannot disagree.
template <class Factory>
HRESULT GetFactory(const wchar_t* className, ComPtr<Factory>& factory) {
  return winrt::EntryPoints().activationFactory(className, __uuidof(Factory),
                                                reinterpret_cast<void**>(factory.put()));
}

class WinrtDevice final : public CaptureDevice {
 public:
  explicit WinrtDevice(ComPtr<IDirect3DDevice> device) : device(std::move(device)) {}
  ComPtr<IDirect3DDevice> device;
};

// The downcast is unchecked: `device` must have been made by this backend's CreateDevice.
IDirect3DDevice* ApiDevice(CaptureDevice& device) { return static_cast<WinrtDevice&>(device).device.get(); }

class WinrtFrame final : public CaptureFrame {
 public:
  explicit WinrtFrame(ComPtr<IDirect3D11CaptureFrame> frame) : frame_(std::move(frame)) {}
  // Closed at once: the frame's buffer goes back to the pool now, not when
  // the Runtime gets round to the last reference.
  ~WinrtFrame() override { CloseObject(frame_); }
  // `size` is written only on success, so a failed call leaves the caller's value as it was.
  HRESULT ContentSize(FrameSize* size) override {
    abi::SizeInt32 content;
    HRESULT result = frame_->get_ContentSize(&content);
    if (SUCCEEDED(result)) *size = {content.Width, content.Height};
    return result;
  }
  // Goes from the frame to its surface, from there to the DXGI access interface, and from that to
  // the texture. The texture is the pool's own buffer and not a copy, so it has to be used while
  // this frame object lives: the destructor hands the buffer back.
  HRESULT Texture(ComPtr<ID3D11Texture2D>& texture) override {
    ComPtr<IDirect3DSurface> surface;
    ComPtr<IDirect3DDxgiInterfaceAccess> access;
    HRESULT result = frame_->get_Surface(surface.put());
    // A success without a surface becomes an error here, since the next step queries the pointer.
    if (SUCCEEDED(result) && !surface) result = E_POINTER;
    if (SUCCEEDED(result)) result = surface.As(access);
    if (SUCCEEDED(result))
      result = access->GetInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.put()));
    return result;
  }

 private:
  ComPtr<IDirect3D11CaptureFrame> frame_;
};

class WinrtSession final : public CaptureSession {
 public:
  explicit WinrtSession(ComPtr<IGraphicsCaptureSession> session) : session_(std::move(session)) {}
  HRESULT StartCapture() override { return session_->StartCapture(); }
  // The setting lives on a later interface than the session's own. On a Windows without it the
  // query fails, for example with E_NOINTERFACE, and that code is returned with the session
  // unchanged, so the caller can carry on without the setting.
  HRESULT SetCursorCaptureEnabled(bool enabled) override {
    ComPtr<IGraphicsCaptureSession2> session;
    HRESULT result = session_.As(session);
    return SUCCEEDED(result) ? session->put_IsCursorCaptureEnabled(enabled) : result;
  }
  // Works like SetCursorCaptureEnabled, over an interface newer still: a system may accept the
  // cursor setting and refuse this one.
  HRESULT SetBorderRequired(bool required) override {
    ComPtr<IGraphicsCaptureSession3> session;
    HRESULT result = session_.As(session);
    return SUCCEEDED(result) ? session->put_IsBorderRequired(required) : result;
  }
  // Ends the session explicitly; destroying this object only drops its reference, without a Close.
  HRESULT Close() override { return CloseObject(session_); }

 private:
  ComPtr<IGraphicsCaptureSession> session_;
};

using ClosedHandler = winrt::EventHandler<IItemClosedHandler, IGraphicsCaptureItem, CaptureItem>;
using ArrivedHandler = winrt::EventHandler<IFrameArrivedHandler, IDirect3D11CaptureFramePool, CaptureFramePool>;

// Makes the handler of `function` for `sender` and registers it with `add`;
// the Runtime's object keeps a reference of its own while it is registered,
// `slot` one to detach it by (one handler per object of ours).
template <class Handler, class Function, class Sender, class Add>
HRESULT Register(ComPtr<Handler>& slot, Function function, Sender* sender, int64_t* token, Add add) {
  // Make returns the handler with a count of 1, and Attach takes that reference over without
  // adding another. The Runtime's own reference brings it to 2 while registered, so the handler
  // outlives whichever side lets go first.
  ComPtr<Handler> made = ComPtr<Handler>::Attach(Handler::Make(function, sender));
  if (!made) return E_OUTOFMEMORY;
  EventRegistrationToken registered{};
  HRESULT result = add(made.get(), &registered);
  // Nothing has been stored yet: `made` drops the new handler, and `slot` and `token` keep their
  // earlier values.
  if (FAILED(result)) return result;
  // The slot's reference is the only way to reach the earlier handler, so it is detached before
  // being overwritten. This does not unregister it; its later events find no sender and do
  // nothing.
  if (slot) slot->Detach();
  slot = std::move(made);
  *token = registered.value;
  return S_OK;
}

class WinrtItem final : public CaptureItem {
 public:
  explicit WinrtItem(ComPtr<IGraphicsCaptureItem> item) : item(std::move(item)) {}
  HRESULT Size(FrameSize* size) override {
    abi::SizeInt32 made;
    HRESULT result = item->get_Size(&made);
    if (SUCCEEDED(result)) *size = {made.Width, made.Height};
    return result;
  }
  // Detaches without unregistering. The Runtime may keep the handler longer than this object
  // lives, and its events then find a null sender instead of a destroyed item.
  ~WinrtItem() override {
    if (handler_) handler_->Detach();
  }
  HRESULT AddClosed(ItemClosedHandler handler, int64_t* token) override {
    return Register(handler_, handler, this, token, [&](IItemClosedHandler* made, EventRegistrationToken* registered) {
      return item->add_Closed(made, registered);
    });
  }
  // Takes the value AddClosed stored in `token`. The handler itself stays in `handler_` until
  // another is registered or this object goes.
  HRESULT RemoveClosed(int64_t token) override { return item->remove_Closed({token}); }

  // Public because WinrtPool::CreateCaptureSession hands the Runtime's item on to the pool.
  ComPtr<IGraphicsCaptureItem> item;

 private:
  ComPtr<ClosedHandler> handler_;
};

class WinrtPool final : public CaptureFramePool {
 public:
  explicit WinrtPool(ComPtr<IDirect3D11CaptureFramePool> pool) : pool_(std::move(pool)) {}
  // As in WinrtItem, the handler must lose its sender before this object's memory goes, since
  // frame events arrive on other threads.
  ~WinrtPool() override {
    if (handler_) handler_->Detach();
  }
  HRESULT AddFrameArrived(FrameArrivedHandler handler, int64_t* token) override {
    return Register(handler_, handler, this, token,
                    [&](IFrameArrivedHandler* made, EventRegistrationToken* registered) {
                      return pool_->add_FrameArrived(made, registered);
                    });
  }
  HRESULT RemoveFrameArrived(int64_t token) override { return pool_->remove_FrameArrived({token}); }
  HRESULT TryGetNextFrame(std::unique_ptr<CaptureFrame>& frame) override {
    // Destroys a frame the caller still had in `frame`, which closes it and gives its buffer back
    // before the next one is asked for. It also leaves `frame` empty on every path that yields
    // none.
    frame.reset();
    ComPtr<IDirect3D11CaptureFrame> next;
    HRESULT result = pool_->TryGetNextFrame(next.put());
    // No frame waiting is a success with a null pointer, so callers must test `frame` as well as
    // the result.
    if (FAILED(result) || !next) return result;
    std::unique_ptr<WinrtFrame> wrapped;
    result = Make(wrapped, std::move(next));
    if (SUCCEEDED(result)) frame = std::move(wrapped);
    return result;
  }
  // Changes format, buffer count and size on the same pool object, so `handler_` and its
  // registration are left alone.
  HRESULT Recreate(CaptureDevice& device, PoolFormat format, int32_t buffers, FrameSize size) override {
    return pool_->Recreate(ApiDevice(device), ToApi(format), buffers, ToApi(size));
  }
  HRESULT CreateCaptureSession(CaptureItem& item, std::unique_ptr<CaptureSession>& session) override {
    ComPtr<IGraphicsCaptureSession> made;
    // Another unchecked downcast: the item must come from this backend too.
    HRESULT result = pool_->CreateCaptureSession(static_cast<WinrtItem&>(item).item.get(), made.put());
    if (SUCCEEDED(result) && !made) result = E_POINTER;
    if (FAILED(result)) return result;
    std::unique_ptr<WinrtSession> wrapped;
    result = Make(wrapped, std::move(made));
    if (SUCCEEDED(result)) session = std::move(wrapped);
    return result;
  }
  HRESULT Close() override { return CloseObject(pool_); }

 private:
  ComPtr<IDirect3D11CaptureFramePool> pool_;
  ComPtr<ArrivedHandler> handler_;
};

// Shared by windows and monitors; `create` makes the one call that differs. A missing activation
// factory gives kLookupFailed, while a refused window or monitor gives kNotCapturable, as does a
// lack of memory for the wrapper. `item` is set only with kCreated.
template <class Create>
ItemResult CreateItem(std::unique_ptr<CaptureItem>& item, Create create) {
  ComPtr<IGraphicsCaptureItemInterop> interop;
  if (FAILED(GetFactory(kGraphicsCaptureItemClass, interop)) || !interop) return ItemResult::kLookupFailed;
  ComPtr<IGraphicsCaptureItem> made;
  // `made` is passed as void**, so `create` must ask for exactly IGraphicsCaptureItem, as both
  // callers do.
  if (FAILED(create(*interop.get(), reinterpret_cast<void**>(made.put()))) || !made) return ItemResult::kNotCapturable;
  std::unique_ptr<WinrtItem> wrapped;
  if (FAILED(Make(wrapped, std::move(made)))) return ItemResult::kNotCapturable;
  item = std::move(wrapped);
  return ItemResult::kCreated;
}

class WinrtBackend final : public CaptureBackend {
 public:
  HRESULT CreateDevice(IDXGIDevice* device, std::unique_ptr<CaptureDevice>& captureDevice) override {
    ComPtr<IInspectable> inspectable;
    HRESULT result = winrt::EntryPoints().deviceFromDxgi(device, inspectable.put());
    if (FAILED(result) || !inspectable) return result;
    ComPtr<IDirect3DDevice> wanted;
    // The entry point answers with a plain IInspectable; the frame pool's methods take the
    // IDirect3DDevice queried from it.
    result = inspectable.As(wanted);
    if (FAILED(result)) return result;
    std::unique_ptr<WinrtDevice> wrapped;
    result = Make(wrapped, std::move(wanted));
    if (SUCCEEDED(result)) captureDevice = std::move(wrapped);
    return result;
  }
  ItemResult CreateItemForWindow(HWND window, std::unique_ptr<CaptureItem>& item) override {
    return CreateItem(item, [&](IGraphicsCaptureItemInterop& interop, void** made) {
      return interop.CreateForWindow(window, __uuidof(IGraphicsCaptureItem), made);
    });
  }
  ItemResult CreateItemForMonitor(HMONITOR monitor, std::unique_ptr<CaptureItem>& item) override {
    return CreateItem(item, [&](IGraphicsCaptureItemInterop& interop, void** made) {
      return interop.CreateForMonitor(monitor, __uuidof(IGraphicsCaptureItem), made);
    });
  }
  // A free-threaded pool needs no dispatcher queue on the calling thread; the price is that
  // FrameArrived comes on a worker thread, so the handler must be ready for that.
  HRESULT CreateFreeThreadedPool(CaptureDevice& device, PoolFormat format, int32_t buffers, FrameSize size,
                                 std::unique_ptr<CaptureFramePool>& pool) override {
    ComPtr<IDirect3D11CaptureFramePoolStatics2> factory;
    HRESULT result = GetFactory(kFramePoolClass, factory);
    if (SUCCEEDED(result) && !factory) result = E_POINTER;
    if (FAILED(result)) return result;
    ComPtr<IDirect3D11CaptureFramePool> made;
    result = factory->CreateFreeThreaded(ApiDevice(device), ToApi(format), buffers, ToApi(size), made.put());
    // A success without a pool counts as a failure, so a WinrtPool never wraps null and its
    // methods call `pool_` unchecked.
    if (SUCCEEDED(result) && !made) result = E_POINTER;
    if (FAILED(result)) return result;
    std::unique_ptr<WinrtPool> wrapped;
    result = Make(wrapped, std::move(made));
    if (SUCCEEDED(result)) pool = std::move(wrapped);
    return result;
  }
};

}  // namespace

// The backend has no fields, and making it calls nothing in the Runtime; a system without the
// needed functions shows up only in the results of the Create methods.
CaptureBackend& Backend() {
  static WinrtBackend backend;
  return backend;
}

}  // namespace scrivel
