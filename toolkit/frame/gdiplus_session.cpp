#include "frame/gdiplus_session.h"

#include <mutex>

namespace kestrin {

const GdiplusStartupInput GdiplusStartupRecord = {1, nullptr, FALSE, FALSE};
std::atomic<ULONG_PTR> GdiplusSessionToken{0};

bool StartGdiplusSession(ULONG_PTR& token) {
  ULONG_PTR issued = 0;
  if (GdiplusStartup(&issued, &GdiplusStartupRecord, nullptr) != Ok) return false;
  GdiplusSessionToken.store(issued);
  token = issued;
  return true;
}

int32_t GdiplusSessionStart() {
  ULONG_PTR token = 0;
  return StartGdiplusSession(token) ? -1 : 0;
}

void GdiplusSessionEnd() { GdiplusShutdown(GdiplusSessionToken.load()); }

namespace {

// Ended by its destructor, when the module's statics go: at unload, or at the
// end of the program that carries the module.
class ModuleSession {
 public:
  ~ModuleSession() {
    if (started_) GdiplusShutdown(token_);
  }
  bool Hold() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!started_) started_ = StartGdiplusSession(token_);
    return started_;
  }

 private:
  std::mutex mutex_;
  ULONG_PTR token_ = 0;
  bool started_ = false;
};

ModuleSession moduleSession;

}  // namespace

bool HoldModuleGdiplusSession() { return moduleSession.Hold(); }

}  // namespace kestrin
