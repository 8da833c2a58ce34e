// Small owners for what the toolkit's GDI+ work holds, so every way out of an
// export releases it.
#pragma once

#include <cstdint>

#include "frame/gdiplus_session.h"
#include "gdiplus/gdiplus_flat.h"

// A GDI+ session started by an export and ended once, by the token it was
// given (the module slot may hold another thread's by then): explicitly where
// the export ends it before later work, else when the owner goes.
class GdiplusSessionScope {
 public:
  GdiplusSessionScope() : started_(StartGdiplusSession(token_)) {}
  ~GdiplusSessionScope() { End(); }
  GdiplusSessionScope(const GdiplusSessionScope&) = delete;
  GdiplusSessionScope& operator=(const GdiplusSessionScope&) = delete;
  bool started() const { return started_; }
  void End() {
    if (started_) GdiplusShutdown(token_);
    started_ = false;
  }
  // Leaves the session running for what the export hands out in it.
  void KeepRunning() { started_ = false; }

 private:
  ULONG_PTR token_ = 0;
  bool started_;
};

// An image loaded from a file, disposed when the owner goes.
class GdiplusImage {
 public:
  GdiplusImage() = default;
  ~GdiplusImage() { Dispose(); }
  GdiplusImage(const GdiplusImage&) = delete;
  GdiplusImage& operator=(const GdiplusImage&) = delete;
  // False when GDI+ gives no image.
  bool Load(const char16_t* fileName) {
    Dispose();
    return GdipLoadImageFromFile(fileName, &image_) == Ok && image_ != nullptr;
  }
  GpImage* get() const { return image_; }
  void Dispose() {
    if (image_) GdipDisposeImage(image_);
    image_ = nullptr;
  }

 private:
  GpImage* image_ = nullptr;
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

// The image's size in whole pixels; false when GDI+ cannot say or a side lies
// outside 1 to 16383, the largest side WebP holds.
bool ReadImageSize(GpImage* image, int& width, int& height);
