// Small owners for the GDI+ work of this subsystem.
#pragma once

#include <cstdint>

#include "frame/gdiplus_session.h"
#include "gdiplus/gdiplus_flat.h"

// A GDI+ session started by an export, ended once: explicitly where the export
// ends it before later work, else when the owner goes.
class OwnSession {
 public:
  OwnSession() : started_(GdiplusSessionStart() != 0) {}
  ~OwnSession() { End(); }
  OwnSession(const OwnSession&) = delete;
  OwnSession& operator=(const OwnSession&) = delete;
  bool started() const { return started_; }
  void End() {
    if (started_) GdiplusSessionEnd();
    started_ = false;
  }

 private:
  bool started_;
};

// A lock of a whole bitmap in PixelFormat32bppARGB, unlocked once.
class WholeBitmapLock {
 public:
  WholeBitmapLock(GpBitmap* bitmap, INT width, INT height, UINT mode) : bitmap_(bitmap) {
    GpRect rect = {0, 0, width, height};
    locked_ = bitmap && GdipBitmapLockBits(bitmap, &rect, mode, PixelFormat32bppARGB, &data_) == Ok &&
              data_.Scan0 != nullptr;
  }
  ~WholeBitmapLock() { Unlock(); }
  WholeBitmapLock(const WholeBitmapLock&) = delete;
  WholeBitmapLock& operator=(const WholeBitmapLock&) = delete;
  bool locked() const { return locked_; }
  uint8_t* rows() const { return static_cast<uint8_t*>(data_.Scan0); }
  INT stride() const { return data_.Stride; }
  void Unlock() {
    if (locked_) GdipBitmapUnlockBits(bitmap_, &data_);
    locked_ = false;
  }

 private:
  GpBitmap* bitmap_;
  BitmapData data_{};
  bool locked_ = false;
};

// Width and height of an image in whole pixels; false when GDI+ cannot say or
// either is outside 1 ... 16383.
bool ReadBitmapSize(GpImage* image, INT* width, INT* height);
