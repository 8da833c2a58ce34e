// Reference-counted objects of the capture stand-in. The capture library holds
// and releases references to its device, pool, session and item the way the
// platform's COM objects are held; these are plain C++ classes with only that
// part of COM: a count, and a query for another interface of the same object.
#pragma once

#include <atomic>

#include "kernel/com_ptr.h"
#include "kernel/win_types.h"

class IUnknown {
 public:
  ULONG AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() {
    ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  // Another interface of this object, with a reference of its own; null and
  // E_NOINTERFACE when the object has no such interface.
  template <class T>
  HRESULT QueryInterface(T** result) {
    if (!result) return E_POINTER;
    *result = dynamic_cast<T*>(this);
    if (!*result) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 protected:
  IUnknown() = default;
  virtual ~IUnknown() = default;
  IUnknown(const IUnknown&) = delete;
  IUnknown& operator=(const IUnknown&) = delete;

 private:
  std::atomic<ULONG> references_{1};  // the creator's reference
};

// Objects the platform hands out as IInspectable.
using IInspectable = IUnknown;

// COM apartment calls: counted per thread, no apartment is made. The first
// initialisation of a thread gives S_OK, further ones S_FALSE, as the platform's do.
#define COINIT_MULTITHREADED 0x0u
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
// How many initialisations of the calling thread are not yet undone.
int CoInitializeCount();
