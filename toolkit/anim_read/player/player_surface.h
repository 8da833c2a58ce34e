// What the playback thread draws with: the window's DC, a memory DC and a
// top-down 32-bit DIB section of the canvas's size selected into it. The
// conversion writes the DIB's pixels directly; a draw copies them to the
// window's (0, 0).
#pragma once

#include <cstdint>

#include "frame/non_copyable.h"
#include "gdi/gdi.h"

namespace kestrin {

class PlaybackSurface : NonCopyable {
 public:
  // Puts the previous bitmap back into the memory DC, deletes the memory
  // DC, releases the window's DC and deletes the DIB section, in that order.
  ~PlaybackSurface();

  // False when the window has no DC (it does not exist, or there is no
  // display) or the memory DC or the DIB section cannot be had.
  bool Open(HWND window, uint32_t canvasWidth, uint32_t canvasHeight);
  // canvasWidth x canvasHeight pixels, rows top to bottom, B, G, R, A bytes.
  uint32_t* pixels() const { return pixels_; }

  // A frame with any pixel not fully opaque: AlphaBlend to drawWidth x
  // drawHeight (0: the canvas's side). An opaque one: StretchBlt to
  // drawWidth x drawHeight when both are given, else BitBlt at canvas size.
  // False when the draw failed (a window that has gone).
  bool Draw(bool notOpaque, int32_t drawWidth, int32_t drawHeight) const;

 private:
  HWND window_ = nullptr;
  HDC windowDc_ = nullptr;
  HDC memoryDc_ = nullptr;
  HBITMAP dib_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace kestrin
