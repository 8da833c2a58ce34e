// Kernel objects behind HANDLE values (private to the kernel layer).
#pragma once

#include <string>
#include <vector>

#include "kernel/win_types.h"

namespace platform::detail {

enum class HandleKind : uint32_t { File = 0x46494C45, Find = 0x46494E44 };

struct KernelObject {
  HandleKind kind;
};

struct FileObject : KernelObject {
  int fd;
  bool owned;  // standard handles are not closed
};

struct FindObject : KernelObject {
  std::vector<std::string> matches;  // names in the searched folder
  std::string folder;
  size_t next;
};

template <class T>
T* HandleAs(HANDLE handle, HandleKind kind) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
  auto* object = static_cast<KernelObject*>(handle);
  return object->kind == kind ? static_cast<T*>(object) : nullptr;
}

extern thread_local DWORD lastError;
void SetErrorFromErrno(int error);

}  // namespace platform::detail
