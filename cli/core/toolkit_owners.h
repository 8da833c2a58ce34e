// Owners of what the tool gets from the toolkit and the GDI+ layer.
#pragma once

#include <cstdint>

#include "gdiplus/gdiplus_flat.h"
#include "kernel/memory.h"

namespace kcli {

// A GDI+ session for the objects the tool makes or receives.
class GdiplusSession {
 public:
  GdiplusSession() {
    GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    started_ = GdiplusStartup(&token_, &input, nullptr) == Ok;
  }
  ~GdiplusSession() {
    if (started_) GdiplusShutdown(token_);
  }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool started() const { return started_; }

 private:
  ULONG_PTR token_ = 0;
  bool started_ = false;
};

// A GDI+ image, disposed within the session that outlives it.
class GdiplusImage {
 public:
  GdiplusImage() = default;
  explicit GdiplusImage(GpImage* image) : image_(image) {}
  ~GdiplusImage() {
    if (image_) GdipDisposeImage(image_);
  }
  GdiplusImage(const GdiplusImage&) = delete;
  GdiplusImage& operator=(const GdiplusImage&) = delete;
  GpImage* get() const { return image_; }
  GpImage** out() { return &image_; }

 private:
  GpImage* image_ = nullptr;
};

// The bytes LoadWebPImageBin hands out, released with LocalFree.
class LoadedBytes {
 public:
  LoadedBytes() = default;
  ~LoadedBytes() {
    if (data_) LocalFree(data_);
  }
  LoadedBytes(const LoadedBytes&) = delete;
  LoadedBytes& operator=(const LoadedBytes&) = delete;
  uint8_t** out() { return &data_; }
  const uint8_t* data() const { return data_; }

 private:
  uint8_t* data_ = nullptr;
};

}  // namespace kcli
