#include "recording/capture_binding.h"

#include <climits>
#include <vector>

#include "kernel/utf16.h"

namespace kestrin {

const char kCaptureLibraryFileName[] = "Scrivel_x64" PLATFORM_LIBRARY_SUFFIX;

namespace {

// FARPROC to the entry's own type.
template <class Entry>
void Assign(Entry*& slot, FARPROC entry) {
  // The detour through void (*)() is the generic form that keeps GCC's -Wcast-function-type quiet.
  slot = reinterpret_cast<Entry*>(reinterpret_cast<void (*)()>(entry));
}

// The module's file as an absolute path, its folder cut at the last separator.
std::string FolderOfModule(HMODULE module) {
  std::vector<char> name(PATH_MAX);
  while (true) {
    const DWORD length = GetModuleFileNameA(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      const std::string path(name.data(), length);
      const size_t slash = path.rfind(PLATFORM_PATH_SEPARATOR);
      return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace

HMODULE BindCaptureLibraryAt(const std::string& path, CaptureBinding& binding) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library) return nullptr;
  CaptureBinding found{};
  // The other seven exports are not called from here.
  const auto keep = [&](const char* name, auto*& slot) { Assign(slot, GetProcAddress(library, name)); };
  keep("CleanupCapture", found.CleanupCapture);
  keep("GetBufferInfo", found.GetBufferInfo);
  keep("GetCaptureMode", found.GetCaptureMode);
  keep("GetCaptureMonitorInfo", found.GetCaptureMonitorInfo);
  keep("GetCapturedFrame", found.GetCapturedFrame);
  keep("GetCapturedFramePtr", found.GetCapturedFramePtr);
  keep("GetLastFrameTiming", found.GetLastFrameTiming);
  keep("GetMonitorCount", found.GetMonitorCount);
  keep("InitCapture", found.InitCapture);
  keep("InitMonitorRegionCapture", found.InitMonitorRegionCapture);
  keep("InitRegionCapture", found.InitRegionCapture);
  keep("ReleaseCapturedFrame", found.ReleaseCapturedFrame);
  keep("SetCursorCapture", found.SetCursorCapture);
  keep("SetPixelFormatInt", found.SetPixelFormatInt);
  const bool complete = found.CleanupCapture && found.GetBufferInfo && found.GetCapturedFrame &&
                        found.GetCapturedFramePtr && found.GetCaptureMode && found.GetCaptureMonitorInfo &&
                        found.GetMonitorCount && found.InitCapture && found.InitMonitorRegionCapture &&
                        found.InitRegionCapture && found.ReleaseCapturedFrame && found.SetCursorCapture &&
                        found.SetPixelFormatInt;
  if (!complete) {
    FreeLibrary(library);
    return nullptr;
  }
  binding = found;
  return library;
}

HMODULE BindCaptureLibrary(const WCHAR* path, CaptureBinding& binding) {
  std::string converted;
  if (!path || !platform::Utf16ToUtf8(path, converted)) return nullptr;
  return BindCaptureLibraryAt(converted, binding);
}

bool CaptureLibrary::Bind(const std::string& path) {
  // The old library goes first, so after a failed Bind nothing is bound. entries_ still holds the
  // former pointers then, so check bound() before calling them.
  Unload();
  handle_ = BindCaptureLibraryAt(path, entries_);
  bound_ = handle_ != nullptr;
  return bound_;
}

void CaptureLibrary::Unload() {
  if (handle_) FreeLibrary(handle_);
  // Clearing the handle keeps a later Unload, such as the destructor's, from freeing it twice.
  handle_ = nullptr;
  bound_ = false;
}

std::string ToolkitFolder() {
  HMODULE self = nullptr;
  // The address of this function picks out the module that contains it. The reference count stays
  // unchanged, so no FreeLibrary is owed.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&ToolkitFolder), &self))
    return {};
  return FolderOfModule(self);
}

// A null module means the running program's own file.
std::string ProgramFolder() { return FolderOfModule(nullptr); }

}  // namespace kestrin
