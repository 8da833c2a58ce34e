// GDI+ for the tests: a session of the test's own, and whether any session
// runs in the process (producers must end the sessions they start).
#pragma once

#include "gdiplus/gdiplus_flat.h"

namespace kestrin_test {

// One GDI+ session, ended by End or when the owner goes.
class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession() { End(); }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool ok() const { return running_; }
  ULONG_PTR token() const { return token_; }
  void End();

 private:
  ULONG_PTR token_ = 0;
  bool running_ = false;
};

// True when some GDI+ session is running in the process.
bool GdiplusRunning();

}  // namespace kestrin_test
