/*
 * Shows a canvas-sized 32-bit DIB at the top-left corner of a window. Open takes the window's DC
 * and selects the DIB into a memory DC; the caller fills the pixels, and Draw sends whatever they
 * hold at that moment. Draw needs an Open that succeeded.
 */
#include "anim_read/player/player_surface.h"

namespace kestrin {

PlaybackSurface::~PlaybackSurface() {
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first. The
  // checks let a half-finished Open be undone.
  if (previous_) SelectObject(memoryDc_, previous_);
  if (memoryDc_) DeleteDC(memoryDc_);
  if (windowDc_) ReleaseDC(window_, windowDc_);
  if (dib_) DeleteObject(dib_);
}

bool PlaybackSurface::Open(HWND window, uint32_t canvasWidth, uint32_t canvasHeight) {
  window_ = window;
  width_ = static_cast<int>(canvasWidth);
  height_ = static_cast<int>(canvasHeight);
  windowDc_ = GetDC(window);
  if (!windowDc_) return false;
  memoryDc_ = CreateCompatibleDC(windowDc_);
  if (!memoryDc_) return false;

  BITMAPV5HEADER header = {};
  header.bV5Size = sizeof(BITMAPV5HEADER);
  header.bV5Width = width_;
  header.bV5Height = -height_;  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_RGB;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  header.bV5CSType = 0x57;
  header.bV5Intent = LCS_GM_IMAGES;
  void* bits = nullptr;
  dib_ = CreateDIBSection(windowDc_, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib_ || !bits) return false;
  pixels_ = static_cast<uint32_t*>(bits);
  previous_ = SelectObject(memoryDc_, dib_);
  return previous_ != nullptr;
}

bool PlaybackSurface::Draw(bool notOpaque, int32_t drawWidth, int32_t drawHeight) const {
  if (notOpaque) {
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Each zero side falls back on its own: on a 200 x 100 canvas, 0 x 50 draws 200 x 50 here but
    // 200 x 100 when opaque.
    return AlphaBlend(windowDc_, 0, 0, drawWidth ? drawWidth : width_, drawHeight ? drawHeight : height_, memoryDc_, 0,
                      0, width_, height_, blend);
  }
  if (drawWidth != 0 && drawHeight != 0)
    return StretchBlt(windowDc_, 0, 0, drawWidth, drawHeight, memoryDc_, 0, 0, width_, height_, SRCCOPY);
  return BitBlt(windowDc_, 0, 0, width_, height_, memoryDc_, 0, 0, SRCCOPY);
}

}  // namespace kestrin
