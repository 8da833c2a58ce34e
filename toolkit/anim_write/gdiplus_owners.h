// Small owners for what the GDI+ producers hold, so every way out releases it.
#pragma once

#include <string>

#include "frame/gdiplus_session.h"
#include "gdiplus/gdiplus_flat.h"

// Ends the session it started, on every return after the start.
class GdiplusSessionScope {
 public:
  GdiplusSessionScope() : started_(GdiplusSessionStart()) {}
  ~GdiplusSessionScope() { End(); }
  GdiplusSessionScope(const GdiplusSessionScope&) = delete;
  GdiplusSessionScope& operator=(const GdiplusSessionScope&) = delete;
  bool started() const { return started_; }
  void End() {
    if (started_) GdiplusSessionEnd();
    started_ = false;
  }

 private:
  bool started_;
};

class GdiplusImage {
 public:
  GdiplusImage() = default;
  ~GdiplusImage() { Dispose(); }
  GdiplusImage(const GdiplusImage&) = delete;
  GdiplusImage& operator=(const GdiplusImage&) = delete;
  // Loads a file; false when GDI+ gives no image.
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

// The image's size in whole pixels; false when it cannot be read or a side
// lies outside 1 to 16383.
bool ReadImageSize(GpImage* image, int& width, int& height);

// A path as the producers keep it: a 260-unit buffer, so at most 259 units.
std::u16string CopyPath(const char16_t* path);
