// The capture library, loaded at run time by full path and bound by name; the
// toolkit never links it. The recorder loads it from the toolkit's own folder,
// the demo program from the program's.
#pragma once

#include "kernel/wide_string.h"

#include <cstdint>
#include <string>

#include "frame/non_copyable.h"
#include "kernel/modules.h"

namespace kestrin {

// The capture library's file name, in the folder it is loaded from.
extern const char kCaptureLibraryFileName[];

// The entry points of the capture library the toolkit and the demo call.
struct CaptureBinding {
  void (*CleanupCapture)();
  int (*GetBufferInfo)(int* frameSize, int* bufferedSize, int* hasNewFrame, int* stride);
  int (*GetCapturedFrame)(uint8_t* destination, int destinationSize);
  uint8_t* (*GetCapturedFramePtr)(int* stride, int* size);
  int (*GetCaptureMode)();
  int (*GetCaptureMonitorInfo)(int monitorIndex, int* left, int* top, int* width, int* height, int* isPrimary);
  int (*GetMonitorCount)();
  // When the newest frame arrived (the performance counter) and how many came
  // so far; a library without it leaves the entry null.
  int (*GetLastFrameTiming)(int64_t* counter, int64_t* frameCount);
  int (*InitCapture)(void* window, int* width, int* height);
  int (*InitMonitorRegionCapture)(int monitorIndex, int x, int y, int width, int height, int* outWidth,
                                  int* outHeight);
  int (*InitRegionCapture)(int x, int y, int width, int height, int* outWidth, int* outHeight);
  void (*ReleaseCapturedFrame)();
  int (*SetCursorCapture)(int enable);
  int (*SetPixelFormatInt)(int formatCode);
};

// Loads the library at `path` (UTF-8; UTF-16 below) and looks up the names
// of CaptureBinding. Null when it cannot be loaded, or when one of them but
// GetLastFrameTiming is missing (it is then unloaded again); `binding` is
// changed only on success.
HMODULE BindCaptureLibraryAt(const std::string& path, CaptureBinding& binding);
HMODULE BindCaptureLibrary(const WCHAR* path, CaptureBinding& binding);

// A bound capture library, unloaded when its owner goes.
class CaptureLibrary : NonCopyable {
 public:
  CaptureLibrary() = default;
  // Entry points of the caller's own, with no library behind them.
  explicit CaptureLibrary(const CaptureBinding& entries) : entries_(entries), bound_(true) {}
  ~CaptureLibrary() { Unload(); }

  bool Bind(const std::string& path);
  bool bound() const { return bound_; }
  const CaptureBinding& entries() const { return entries_; }
  // FreeLibrary of the handle when there is one; the entries are not to be
  // called afterwards.
  void Unload();

 private:
  HMODULE handle_ = nullptr;
  CaptureBinding entries_{};
  bool bound_ = false;
};

// The folder of the module this code was linked into (the toolkit library, or
// the program that carries the toolkit), as an absolute path without the
// trailing separator; empty when it cannot be told.
std::string ToolkitFolder();
// The running program's folder, likewise.
std::string ProgramFolder();

}  // namespace kestrin
