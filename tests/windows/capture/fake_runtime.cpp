/*
 * Imitates the system's capture classes with reference-counted objects that record what is asked
 * of them in the one gRuntime, which also tells them where to fail. Control enters through
 * ActivationFactory, whose factories make items and pools, and through DeviceFromDxgi; a pool then
 * makes the session, which holds references to pool and item. A test queues a texture in the pool
 * and raises the event on a second thread, where a handler can take the frame out through
 * TryGetNextFrame. Reset has to come before a test sets refuse, since it replaces the whole of
 * gRuntime; the count of live objects survives it.
 */
#include "fake_runtime.h"

#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>

namespace fake_winrt {
namespace {

// Raised by Fake's constructor and lowered by its destructor. Atomic, since the last Release may
// come on another thread than the one that made the object.
std::atomic<int> gLive{0};

// RO_E_CLOSED: a call on a closed object of the Runtime.
constexpr HRESULT kClosedObject = static_cast<HRESULT>(0x80000013u);

// A counted COM object answering for its interfaces (the first one also for
// IUnknown, and for IInspectable when it is one).
template <class First, class... Rest>
class Fake : public First, public Rest... {
 public:
  Fake() { gLive.fetch_add(1); }
  Fake(const Fake&) = delete;
  Fake& operator=(const Fake&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown is answered with the First base whichever interface was asked, so that two IUnknown
    // pointers to one object compare equal, as COM requires. These two IDs do not go through
    // Answers, so a subclass can hide an optional interface but not the object's identity.
    if (iid == __uuidof(IUnknown) || (std::is_base_of_v<IInspectable, First> && iid == __uuidof(IInspectable)))
      *object = static_cast<First*>(this);
    else if (Answers(iid))
      (void)((iid == __uuidof(First) && (*object = static_cast<First*>(this))) ||
             ((iid == __uuidof(Rest) && (*object = static_cast<Rest*>(this))) || ...));
    if (!*object) return E_NOINTERFACE;
    // The caller's reference, added only once an interface was found; a refusal leaves the count
    // as it was.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    // fetch_sub gives the count before the call: from 2 it leaves 1, from 1 it leaves 0 and the
    // object goes. The result is kept in a local because no member may be read after the delete.
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  // IInspectable's own, where a base has it: never asked for by the library.
  virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) { return E_NOTIMPL; }
  // Declared virtual and not override, so that the template also compiles over a First without
  // these methods; where First has them, the equal signature overrides all the same.
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) { return E_NOTIMPL; }

 protected:
  virtual ~Fake() { gLive.fetch_sub(1); }
  virtual bool Answers(REFIID) { return true; }

 private:
  // Starts at 1, the maker's reference. Hand passes that one on to the caller, while Answer and
  // the item factory's Create release it after their QueryInterface.
  std::atomic<ULONG> references_{1};
};

// The object as one of its interfaces, with the one reference it was made with.
template <class Interface, class Object>
HRESULT Hand(Object* made, void** out) {
  // Null comes from a nothrow new. The cast to Interface must precede the store into void*,
  // because the bases of one object lie at different addresses and void* keeps no type to correct
  // it by.
  if (!made) return E_OUTOFMEMORY;
  *out = static_cast<Interface*>(made);
  return S_OK;
}

// Written by the fakes without a lock. What a handler causes on a raised event's thread is visible
// to the test afterwards because that thread is joined.
Runtime gRuntime;

// Registrations of one event, each with a reference to its handler, under a lock of their own.
template <class Handler>
class Handlers {
 public:
  HRESULT Add(Handler* handler, EventRegistrationToken* token, int64_t firstToken) {
    if (!handler || !token) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    // Pools start at 0x1000 and items at 0x2000, so a pool's second handler gets 0x1001 and an
    // item's first 0x2000. A token taken to the wrong event is thus not found there, and its
    // removal fails.
    token->value = firstToken + next_++;
    entries_.emplace_back(token->value, ComPtr<Handler>::Share(handler));
    return S_OK;
  }
  // True when the token was one of the registered.
  bool Remove(EventRegistrationToken token) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::erase_if(entries_, [&](const auto& entry) { return entry.first == token.value; }) > 0;
  }
  // Raising an event goes through this copy, so handlers run without the mutex held and may remove
  // themselves without a deadlock. The copy's references keep a handler alive through its call
  // even if it is removed meanwhile.
  std::vector<ComPtr<Handler>> Copy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ComPtr<Handler>> copy;
    for (const auto& entry : entries_) copy.push_back(entry.second);
    return copy;
  }
  int Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(entries_.size());
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int64_t, ComPtr<Handler>>> entries_;
  int64_t next_ = 0;
};

class FakeDevice final : public Fake<IDirect3DDevice, IDirect3DDxgiInterfaceAccess, IClosable> {
 public:
  explicit FakeDevice(IDXGIDevice* device) : device_(ComPtr<IDXGIDevice>::Share(device)) {}
  HRESULT STDMETHODCALLTYPE Trim() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
  // Leads back from the wrapper to the real DXGI device, so the interfaces obtained here belong to
  // Direct3D and not to a fake.
  HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) override {
    return device_->QueryInterface(iid, object);
  }

 private:
  ComPtr<IDXGIDevice> device_;
};

class FakeSurface final : public Fake<IDirect3DSurface, IDirect3DDxgiInterfaceAccess, IClosable> {
 public:
  explicit FakeSurface(ID3D11Texture2D* texture) : texture_(ComPtr<ID3D11Texture2D>::Share(texture)) {}
  HRESULT STDMETHODCALLTYPE get_Description(Direct3DSurfaceDescription*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
  // The way from a frame to its pixels: the query goes to the real texture, whose own reference
  // count then applies.
  HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) override {
    return texture_->QueryInterface(iid, object);
  }

 private:
  ComPtr<ID3D11Texture2D> texture_;
};

class FakeFrame final : public Fake<IDirect3D11CaptureFrame, IClosable> {
 public:
  FakeFrame(ID3D11Texture2D* texture, SizeInt32 content)
      : texture_(ComPtr<ID3D11Texture2D>::Share(texture)), content_(content) {}
  HRESULT STDMETHODCALLTYPE get_Surface(IDirect3DSurface** surface) override {
    if (!surface) return E_POINTER;
    *surface = nullptr;
    // Close empties texture_, so a null texture marks the closed frame. A surface handed out
    // earlier has its own reference to the texture and still works.
    if (!texture_) return kClosedObject;
    return Hand<IDirect3DSurface>(new (std::nothrow) FakeSurface(texture_.get()), reinterpret_cast<void**>(surface));
  }
  HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(TimeSpan* value) override {
    value->Duration = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ContentSize(SizeInt32* value) override {
    *value = content_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Counted on the first Close only. A frame that is merely released adds nothing, which lets a
    // test tell the two apart.
    if (texture_) ++gRuntime.framesClosed;
    texture_.Reset();
    return S_OK;
  }

 private:
  ComPtr<ID3D11Texture2D> texture_;
  SizeInt32 content_;
};

}  // namespace

// This class, FakeItem and FakePool stand outside the unnamed namespace because the header
// declares them in fake_winrt for the tests.
class FakeSession final
    : public Fake<IGraphicsCaptureSession, IGraphicsCaptureSession2, IGraphicsCaptureSession3, IClosable> {
 public:
  FakeSession(IDirect3D11CaptureFramePool* pool, IGraphicsCaptureItem* item)
      : pool_(ComPtr<IDirect3D11CaptureFramePool>::Share(pool)), item_(ComPtr<IGraphicsCaptureItem>::Share(item)) {
    gRuntime.session = this;
  }
  HRESULT STDMETHODCALLTYPE StartCapture() override {
    // Counted before the refusal, so a start that fails under kStart still shows as 1.
    ++gRuntime.sessionStarts;
    return gRuntime.refuse == Refuse::kStart ? E_FAIL : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* value) override {
    *value = cursor_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean value) override {
    gRuntime.cursorSettings.push_back(value != 0);
    cursor_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsBorderRequired(boolean* value) override {
    *value = border_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsBorderRequired(boolean value) override {
    gRuntime.borderSettings.push_back(value != 0);
    border_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Each call counts, a repeated one too; closeOrder, shared with the pool, shows which of the
    // two was closed first.
    ++gRuntime.sessionCloses;
    gRuntime.closeOrder.push_back("session");
    return S_OK;
  }

 protected:
  ~FakeSession() override {
    // Compared first, because Reset or a newer session may have changed the pointer, and an old
    // object's end must not wipe a newer one's entry.
    if (gRuntime.session == this) gRuntime.session = nullptr;
  }
  bool Answers(REFIID iid) override {
    // Read at each query, so a test can take the setting away, as on a system without that
    // interface; QueryInterface then gives E_NOINTERFACE.
    if (iid == __uuidof(IGraphicsCaptureSession2)) return gRuntime.sessionHasCursorSetting;
    if (iid == __uuidof(IGraphicsCaptureSession3)) return gRuntime.sessionHasBorderSetting;
    return true;
  }

 private:
  ComPtr<IDirect3D11CaptureFramePool> pool_;
  ComPtr<IGraphicsCaptureItem> item_;
  boolean cursor_ = 0, border_ = 1;
};

class FakeItem final : public Fake<IGraphicsCaptureItem> {
 public:
  FakeItem() { gRuntime.item = this; }
  HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Size(SizeInt32* value) override {
    *value = gRuntime.itemSize;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_Closed(IItemClosedHandler* handler, EventRegistrationToken* token) override {
    if (gRuntime.refuse == Refuse::kClosed) return E_FAIL;
    return closed.Add(handler, token, 0x2000);
  }
  HRESULT STDMETHODCALLTYPE remove_Closed(EventRegistrationToken token) override {
    // Only a token that was found counts as removed; a second removal with the same token fails
    // and leaves closedRemoved alone.
    if (!closed.Remove(token)) return E_INVALIDARG;
    ++gRuntime.closedRemoved;
    return S_OK;
  }

  Handlers<IItemClosedHandler> closed;

 protected:
  ~FakeItem() override {
    if (gRuntime.item == this) gRuntime.item = nullptr;
  }
};

class FakePool final : public Fake<IDirect3D11CaptureFramePool, IClosable> {
 public:
  FakePool() { gRuntime.pool = this; }
  HRESULT STDMETHODCALLTYPE Recreate(IDirect3DDevice* device, DirectXPixelFormat format, INT32 buffers,
                                     SizeInt32 size) override {
    if (!device) return E_INVALIDARG;
    gRuntime.recreated.push_back({format, buffers, size});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetNextFrame(IDirect3D11CaptureFrame** frame) override {
    if (!frame) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *frame = nullptr;
    // A closed pool gives an error, an empty one S_OK with a null frame, so a caller has to look
    // at the pointer as well as the result.
    if (closed_) return kClosedObject;
    if (!unread_.empty()) {
      *frame = unread_.front().Detach();
      unread_.pop_front();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_FrameArrived(IFrameArrivedHandler* handler, EventRegistrationToken* token) override {
    if (gRuntime.refuse == Refuse::kFrameArrived) return E_FAIL;
    return arrived.Add(handler, token, 0x1000);
  }
  HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventRegistrationToken token) override {
    if (!arrived.Remove(token)) return E_INVALIDARG;
    ++gRuntime.frameArrivedRemoved;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateCaptureSession(IGraphicsCaptureItem* item, IGraphicsCaptureSession** session) override {
    if (!session) return E_POINTER;
    *session = nullptr;
    if (gRuntime.refuse == Refuse::kSession || !item) return E_FAIL;
    // The session takes references to this pool and the item, which therefore live at least as
    // long as it does.
    return Hand<IGraphicsCaptureSession>(new (std::nothrow) FakeSession(this, item), reinterpret_cast<void**>(session));
  }
  HRESULT STDMETHODCALLTYPE get_DispatcherQueue(IInspectable** value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    ++gRuntime.poolCloses;
    gRuntime.closeOrder.push_back("pool");
    // Declared outside the locked block, so the unread frames are released after the mutex is
    // free. They are released without Close and so do not add to framesClosed.
    std::deque<ComPtr<IDirect3D11CaptureFrame>> unread;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      unread.swap(unread_);
    }
    return S_OK;
  }

  void Queue(ID3D11Texture2D* texture, SizeInt32 content) {
    auto* frame = new FakeFrame(texture, content);
    std::lock_guard<std::mutex> lock(mutex_);
    // Attach takes over the reference the frame was made with; TryGetNextFrame later detaches it
    // for the caller, so the count stays 1 all the way.
    unread_.push_back(ComPtr<IDirect3D11CaptureFrame>::Attach(frame));
  }

  Handlers<IFrameArrivedHandler> arrived;

 protected:
  ~FakePool() override {
    if (gRuntime.pool == this) gRuntime.pool = nullptr;
  }

 private:
  std::mutex mutex_;
  std::deque<ComPtr<IDirect3D11CaptureFrame>> unread_;
  bool closed_ = false;
};

namespace {

class FakeItemFactory final : public Fake<IGraphicsCaptureItemInterop> {
 public:
  HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID iid, void** item) override {
    gRuntime.window = window;
    return Create(iid, item);
  }
  HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID iid, void** item) override {
    gRuntime.monitor = monitor;
    return Create(iid, item);
  }

 private:
  HRESULT Create(REFIID iid, void** item) {
    if (!item) return E_POINTER;
    *item = nullptr;
    gRuntime.itemInterfaceAsked = iid == __uuidof(IGraphicsCaptureItem);
    if (gRuntime.refuse == Refuse::kItem) return E_INVALIDARG;
    auto* made = new (std::nothrow) FakeItem;
    if (!made) return E_OUTOFMEMORY;
    // On success the item has two references and the Release below leaves the caller's one; when
    // the interface is not answered, the same Release destroys the item.
    HRESULT result = made->QueryInterface(iid, item);
    made->Release();
    return result;
  }
};

class FakePoolFactory final : public Fake<IDirect3D11CaptureFramePoolStatics2> {
 public:
  HRESULT STDMETHODCALLTYPE CreateFreeThreaded(IDirect3DDevice* device, DirectXPixelFormat format, INT32 buffers,
                                               SizeInt32 size, IDirect3D11CaptureFramePool** pool) override {
    if (!pool) return E_POINTER;
    *pool = nullptr;
    if (!device) return E_INVALIDARG;
    // Recorded before the refusal, so a test of kPool can still see the shape asked for.
    gRuntime.created.push_back({format, buffers, size});
    if (gRuntime.refuse == Refuse::kPool) return E_FAIL;
    return Hand<IDirect3D11CaptureFramePool>(new (std::nothrow) FakePool, reinterpret_cast<void**>(pool));
  }
};

template <class Object>
HRESULT Answer(Object* made, REFIID iid, void** factory) {
  if (!made) return E_OUTOFMEMORY;
  HRESULT result = made->QueryInterface(iid, factory);
  made->Release();
  return result;
}

HRESULT ActivationFactory(const wchar_t* className, REFIID iid, void** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const std::wstring name(className);
  // Recorded ahead of the outcome. A refused lookup falls through to the same error as an unknown
  // class name.
  gRuntime.classesAskedFor.push_back(name);
  if (name == kGraphicsCaptureItemClass && gRuntime.refuse != Refuse::kItemFactory)
    return Answer(new (std::nothrow) FakeItemFactory, iid, factory);
  if (name == kFramePoolClass && gRuntime.refuse != Refuse::kPoolFactory)
    return Answer(new (std::nothrow) FakePoolFactory, iid, factory);
  return REGDB_E_CLASSNOTREG;
}

HRESULT DeviceFromDxgi(IDXGIDevice* device, IInspectable** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!device) return E_INVALIDARG;
  // Kept first, so that a refusal's test can tell the device was let go of too.
  HRESULT wanted = device->QueryInterface(__uuidof(ID3D11Device), reinterpret_cast<void**>(gRuntime.device.put()));
  if (FAILED(wanted)) return wanted;
  if (gRuntime.refuse == Refuse::kDevice) return E_NOTIMPL;
  return Hand<IDirect3DDevice>(new (std::nothrow) FakeDevice(device), reinterpret_cast<void**>(result));
}

constexpr scrivel::winrt::RuntimeEntryPoints kEntryPoints = {&ActivationFactory, &DeviceFromDxgi};

// Runs `work` on a thread of its own, as the system's worker raises events.
template <class Work>
void OnOtherThread(Work work) {
  std::thread thread(work);
  // The caller waits here, which is why the work may capture its locals by reference. It must not
  // hold a lock that a handler needs.
  thread.join();
}

}  // namespace

int LiveObjects() { return gLive.load(); }

Runtime& Current() { return gRuntime; }

// Clears the raw pointers even if objects still live; their destructors compare before they write.
// gLive is left alone, so objects kept from an earlier test still show in LiveObjects.
void Reset() { gRuntime = Runtime(); }

const scrivel::winrt::RuntimeEntryPoints& EntryPoints() { return kEntryPoints; }

void Deliver(FakePool& pool, ID3D11Texture2D* texture, SizeInt32 content) {
  // Queued before the event, so that a handler asking for the next frame finds it.
  pool.Queue(texture, content);
  RaiseFrameArrived(pool);
}

void RaiseFrameArrived(FakePool& pool) {
  OnOtherThread([&] {
    for (const auto& handler : pool.arrived.Copy()) handler->Invoke(&pool, nullptr);
  });
}

void RaiseClosed(FakeItem& item) {
  OnOtherThread([&] {
    for (const auto& handler : item.closed.Copy()) handler->Invoke(&item, nullptr);
  });
}

ComPtr<IUnknown> Hold(FakePool& pool) {
  // The cast picks one base, since the pool inherits IUnknown through both of its interfaces and a
  // direct conversion would be ambiguous.
  return ComPtr<IUnknown>::Share(static_cast<IDirect3D11CaptureFramePool*>(&pool));
}

int FrameArrivedHandlers(const FakePool& pool) { return pool.arrived.Count(); }
int ClosedHandlers(const FakeItem& item) { return item.closed.Count(); }

ComPtr<IFrameArrivedHandler> FirstFrameArrivedHandler(FakePool& pool) {
  std::vector<ComPtr<IFrameArrivedHandler>> handlers = pool.arrived.Copy();
  // Null when nothing is registered. The result's own reference outlasts the copied list.
  return handlers.empty() ? ComPtr<IFrameArrivedHandler>() : handlers.front();
}

}  // namespace fake_winrt
