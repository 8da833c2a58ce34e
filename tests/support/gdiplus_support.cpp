/*
 * Holds a GDI+ session for a test and detects a running one by creating a 1x1 bitmap.
 */
#include "gdiplus_support.h"

namespace kestrin_test {

GdiplusSession::GdiplusSession() {
  GdiplusStartupInput input{};
  input.GdiplusVersion = 1;
  running_ = GdiplusStartup(&token_, &input, nullptr) == Ok;
}

void GdiplusSession::End() {
  if (running_) GdiplusShutdown(token_);
  running_ = false;
}

bool GdiplusRunning() {
  GpBitmap* probe = nullptr;
  const GpStatus status = GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppARGB, nullptr, &probe);
  if (probe) GdipDisposeImage(probe);
  // Any other failure still means that a session answered.
  return status != GdiplusNotInitialized;
}

}  // namespace kestrin_test
