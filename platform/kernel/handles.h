// Kernel objects behind HANDLE values (private to the kernel layer). Every
// handle is looked up in one table of live objects before anything behind it
// is touched, so an unknown, closed or wrong-kind handle fails with
// ERROR_INVALID_HANDLE instead of being dereferenced.
#pragma once

#include <signal.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "kernel/files.h"
#include "kernel/win_types.h"

namespace platform::detail {

extern thread_local DWORD lastError;
void SetErrorFromErrno(int error);
// A UTF-16 path as the POSIX calls take it; false (last error set) for a null,
// empty or unconvertible name.
bool ConvertPath(LPCWSTR name, std::string& path);

// A write into a pipe whose reader has gone fails on the platform
// (ERROR_NO_DATA); POSIX raises SIGPIPE, which would end the caller's process.
// While one of these lives, SIGPIPE is blocked on this thread, and the one a
// write raised is taken back at its end, leaving the process's signal
// handling as it was.
class PipeSignalHeld {
 public:
  PipeSignalHeld();
  ~PipeSignalHeld();
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipeSignal_, previous_;
  bool wasPending_ = false;
};

// What a handle names. Each call takes the kinds it works on; CloseHandle
// closes the kinds it owns and refuses the others, which have calls of their
// own (FindClose, GlobalFree).
enum class HandleKind : uint32_t { File, Find, GlobalMemory, Thread };

// Objects are shared: a call that found one keeps it alive while it works,
// even when another thread closes the handle meanwhile.
struct KernelObject {
  explicit KernelObject(HandleKind k) : kind(k) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  const HandleKind kind;
  // Kept for the life of the process (the standard handles): closing it
  // succeeds and leaves it valid.
  bool permanent = false;
};

// A new object, or null (ERROR_NOT_ENOUGH_MEMORY) when there is no memory for
// it. Nothing throws out of the layer.
template <class T, class... Args>
std::shared_ptr<T> MakeObject(Args&&... args);

// Adds an object to the table: its handle, or null (ERROR_NOT_ENOUGH_MEMORY)
// when no entry can be had; the object then goes, with what it owns.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The live object behind `handle` when it is of `kind`, else null.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle, HandleKind kind);
template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle, HandleKind kind) {
  return std::static_pointer_cast<T>(FindHandle(handle, kind));
}

// Removes `handle` from the table when its object is of a kind that
// `accepts` takes, and hands the object over; null (nothing removed)
// otherwise. A permanent object is handed over but stays in the table.
std::shared_ptr<KernelObject> TakeHandle(HANDLE handle, bool (*accepts)(HandleKind));

template <class T, class... Args>
std::shared_ptr<T> MakeObject(Args&&... args) {
  try {
    return std::make_shared<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    lastError = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
}

}  // namespace platform::detail
