// One reference to a COM object, released when the owner goes or is reset.
// It needs only AddRef, Release and the QueryInterface(T**) form, so it holds
// the system's COM objects on Windows and the stand-ins' objects elsewhere.
#pragma once

#include <cstddef>
#include <utility>

#if defined(_WIN32)
#include <unknwn.h>
#else
#include "kernel/win_types.h"
#endif

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference the caller already holds.
  static ComPtr Attach(T* object) {
    ComPtr owner;
    owner.object_ = object;
    return owner;
  }
  // A reference of its own to an object the caller holds one to.
  static ComPtr Share(T* object) {
    if (object) object->AddRef();
    return Attach(object);
  }
  void Reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }
  // For calls that hand out a new reference through T**: the old one is released first.
  T** put() {
    Reset();
    return &object_;
  }
  // Gives the reference to the caller, who releases it.
  T* Detach() { return std::exchange(object_, nullptr); }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  template <class U>
  HRESULT As(ComPtr<U>& other) const {
    if (!object_) return E_POINTER;
    return object_->QueryInterface(other.put());
  }

 private:
  T* object_ = nullptr;
};
