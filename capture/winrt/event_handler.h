// An event handler of the Windows Runtime made from one of the capture
// logic's handler functions: a free-threaded (agile) COM object, since a
// free-threaded frame pool raises its events on the system's worker threads.
// It names the object of ours that registered it as the sender, for the
// logic to compare with its record's; that object detaches it when it goes,
// so that a late event of the Runtime's object reaches nobody (another object
// of ours may be at the same address by then).
#pragma once

#include <atomic>
#include <new>

#include "winrt/capture_abi.h"

namespace scrivel::winrt {

template <class Interface, class ApiSender, class Sender>
class EventHandler final : public Interface, public IAgileObject {
 public:
  using Function = void (*)(Sender* sender);

  // A handler with one reference, the caller's; null without memory.
  static EventHandler* Make(Function function, Sender* sender) {
    return new (std::nothrow) EventHandler(function, sender);
  }

  // Events from now on call nothing.
  void Detach() { sender_.store(nullptr, std::memory_order_release); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == __uuidof(Interface) || iid == __uuidof(IUnknown)) {
      *object = static_cast<Interface*>(this);
    } else if (iid == __uuidof(IAgileObject)) {
      *object = static_cast<IAgileObject*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(ApiSender*, IInspectable*) override {
    // Nothing of ours may unwind into the system's thread.
    try {
      if (Sender* sender = sender_.load(std::memory_order_acquire)) function_(sender);
    } catch (...) {
    }
    return S_OK;
  }

 private:
  EventHandler(Function function, Sender* sender) : function_(function), sender_(sender) {}
  ~EventHandler() = default;

  std::atomic<ULONG> references_{1};
  const Function function_;
  std::atomic<Sender*> sender_;
};

}  // namespace scrivel::winrt
