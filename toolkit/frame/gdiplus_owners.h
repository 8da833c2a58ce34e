// Small owners for what the toolkit's GDI+ work holds, so every way out of an
// export releases it. None can be copied.
#pragma once

#include "kernel/wide_string.h"

#include <cstdint>

#include "frame/gdiplus_session.h"
#include "gdiplus/gdiplus_flat.h"
#include "frame/non_copyable.h"

namespace kestrin {

// A GDI+ session started by an export and ended once, by the token it was
// given (the module slot may hold another thread's by then): explicitly where
// the export ends it before later work, else when the owner goes.
class GdiplusSessionScope : NonCopyable {
 public:
  GdiplusSessionScope() : started_(StartGdiplusSession(token_)) {}
  ~GdiplusSessionScope() { End(); }
  bool started() const { return started_; }
  void End() {
    if (started_) GdiplusShutdown(token_);
    started_ = false;
  }

 private:
  ULONG_PTR token_ = 0;
  bool started_;
};

// A GDI+ image or bitmap, disposed when the owner goes unless handed on.
template <class Handle>
class GdiplusObject {
 public:
  GdiplusObject() = default;
  explicit GdiplusObject(Handle* handle) : handle_(handle) {}
  ~GdiplusObject() { Dispose(); }
  GdiplusObject(GdiplusObject&& other) noexcept : handle_(other.Release()) {}
  GdiplusObject& operator=(GdiplusObject&& other) noexcept {
    if (this != &other) {
      Dispose();
      handle_ = other.Release();
    }
    return *this;
  }
  Handle* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Hands the object on: the owner no longer disposes it.
  Handle* Release() {
    Handle* handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void Dispose() {
    if (handle_) GdipDisposeImage(handle_);
    handle_ = nullptr;
  }

 protected:
  Handle* handle_ = nullptr;
};

// An image loaded from a file.
class GdiplusImage : public GdiplusObject<GpImage> {
 public:
  using GdiplusObject::GdiplusObject;
  // False when GDI+ gives no image.
  bool Load(const WCHAR* fileName) {
    Dispose();
    return GdipLoadImageFromFile(fileName, &handle_) == Ok && handle_ != nullptr;
  }
};

// A bitmap the toolkit makes.
class GdiplusBitmap : public GdiplusObject<GpBitmap> {
 public:
  using GdiplusObject::GdiplusObject;
  // A new 32bppARGB bitmap of GDI+'s own, all transparent; false when GDI+ makes none.
  bool Create(INT width, INT height) { return CreateOver(width, height, 0, nullptr); }
  // A 32bppARGB bitmap over the caller's rows (`stride` bytes apart), which
  // must outlive it; with no rows, as Create.
  bool CreateOver(INT width, INT height, INT stride, uint8_t* rows) {
    Dispose();
    return GdipCreateBitmapFromScan0(width, height, stride, PixelFormat32bppARGB, rows, &handle_) == Ok &&
           handle_ != nullptr;
  }
};

// The bitmap behind an image handle (a GpBitmap is a GpImage; GDI+ checks the handle).
inline GpBitmap* AsBitmap(GpImage* image) { return static_cast<GpBitmap*>(image); }

// A lock of a whole bitmap in PixelFormat32bppARGB, unlocked once.
class WholeBitmapLock : NonCopyable {
 public:
  WholeBitmapLock(GpBitmap* bitmap, INT width, INT height, UINT mode) : bitmap_(bitmap) {
    GpRect rect = {0, 0, width, height};
    locked_ = bitmap && GdipBitmapLockBits(bitmap, &rect, mode, PixelFormat32bppARGB, &data_) == Ok &&
              data_.Scan0 != nullptr;
  }
  WholeBitmapLock(GpImage* image, INT width, INT height, UINT mode)
      : WholeBitmapLock(AsBitmap(image), width, height, mode) {}
  ~WholeBitmapLock() { Unlock(); }
  bool locked() const { return locked_; }
  uint8_t* rows() const { return static_cast<uint8_t*>(data_.Scan0); }
  INT stride() const { return data_.Stride; }
  // False when the bitmap would not take the unlock (its written pixels may be lost).
  bool Unlock() {
    bool unlocked = true;
    if (locked_) unlocked = GdipBitmapUnlockBits(bitmap_, &data_) == Ok;
    locked_ = false;
    return unlocked;
  }

 private:
  GpBitmap* bitmap_;
  BitmapData data_{};
  bool locked_ = false;
};

// The image's size in whole pixels; false when GDI+ cannot say or a side lies
// outside 1 to WEBP_MAX_DIMENSION, the largest side WebP holds.
bool ReadImageSize(GpImage* image, int& width, int& height);

}  // namespace kestrin
