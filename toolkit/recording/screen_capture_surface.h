// The drawing objects of one GDI screen recording: the screen's DC, a memory
// DC compatible with it, and a top-down DIB section selected into that,
// into which every frame is copied and the cursor drawn.
#pragma once

#include <cstdint>

#include "frame/non_copyable.h"
#include "gdi/gdi.h"

namespace kestrin {

class ScreenCaptureSurface : NonCopyable {
 public:
  ~ScreenCaptureSurface() { Release(); }

  // Makes the objects for a width x height section of `bitsPerPixel` (24 or
  // 32); false when any of them cannot be made (no display, a section too
  // large), after releasing what was made.
  bool Open(int width, int height, int bitsPerPixel);
  // Copies the screen's rectangle at (x, y) into the section, layered
  // windows included; false when the screen cannot be read (it went away).
  bool Copy(int x, int y);
  // Draws the cursor with its hot spot on the pointer's place, relative to
  // the rectangle at (x, y); nothing when it is hidden.
  void DrawCursor(int x, int y);

  const uint8_t* pixels() const { return bits_; }
  // Bytes per row: 4 x width at 32 bits, 3 x width rounded up to a multiple of 4 at 24.
  int stride() const { return stride_; }

  // Selects the old object back, deletes the section and the memory DC,
  // releases the screen's DC. Idempotent.
  void Release();

 private:
  HDC screen_ = nullptr;
  HDC memory_ = nullptr;
  HBITMAP section_ = nullptr;
  HGDIOBJ replaced_ = nullptr;
  const uint8_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
};

}  // namespace kestrin
