/*
 * Copies a screen rectangle into a bitmap whose pixels can be read directly from memory, and can
 * draw the mouse cursor over it. Open has to succeed before Copy or DrawCursor is used, and the
 * cursor goes on after the copy, which would otherwise paint over it. The pixel pointer is valid
 * until Release, which Open also calls first.
 */
#include "recording/screen_capture_surface.h"

#include "frame/diagnostics.h"
#include "gdi/desktop_session.h"

namespace kestrin {
namespace {

// CAPTUREBLT brings layered windows into the copy as well.
constexpr DWORD kCopyWithLayers = SRCCOPY | CAPTUREBLT;  // 0x40CC0020

}  // namespace

bool ScreenCaptureSurface::Open(int width, int height, int bitsPerPixel) {
  Release();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
  info.bmiHeader.biCompression = BI_RGB;

  screen_ = GetDC(nullptr);
  if (!screen_) {
    // A desktop X11 cannot see (Wayland's) is the one refusal worth a reason.
    const std::string screenRefusal = platform_gdi::ScreenRefusal();
    if (!screenRefusal.empty()) DIAGNOSTIC_LINE("No screen to copy: " + screenRefusal);
  }
  if (screen_) memory_ = CreateCompatibleDC(screen_);
  void* bits = nullptr;
  if (memory_) section_ = CreateDIBSection(screen_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section_) replaced_ = SelectObject(memory_, section_);
  // Each step runs only if the one before it worked, so this one test covers them all.
  if (!replaced_) {
    Release();
    return false;
  }
  BITMAP layout{};
  GetObject(section_, sizeof(layout), &layout);
  bits_ = static_cast<const uint8_t*>(bits);
  width_ = width;
  height_ = height;
  // Bitmap rows are padded to 4 bytes: 5 pixels at 24 bits take 16 bytes, not 15.
  stride_ = layout.bmWidthBytes;
  return true;
}

bool ScreenCaptureSurface::Copy(int x, int y) {
  return BitBlt(memory_, 0, 0, width_, height_, screen_, x, y, kCopyWithLayers) != FALSE;
}

void ScreenCaptureSurface::DrawCursor(int x, int y) {
  CURSORINFO cursor{};
  cursor.cbSize = sizeof(cursor);
  if (!GetCursorInfo(&cursor) || !(cursor.flags & CURSOR_SHOWING)) return;
  HICON icon = CopyIcon(cursor.hCursor);
  if (!icon) return;
  ICONINFO iconInfo{};
  if (GetIconInfo(icon, &iconInfo)) {
    // The hotspot is the pixel that points. With the cursor at 500, a hotspot of 4 and the
    // rectangle starting at 300, the icon is drawn at 196.
    DrawIcon(memory_, cursor.ptScreenPos.x - static_cast<int>(iconInfo.xHotspot) - x,
             cursor.ptScreenPos.y - static_cast<int>(iconInfo.yHotspot) - y, icon);
    // GetIconInfo creates these bitmaps for the caller; left undeleted, they would pile up with
    // every frame.
    if (iconInfo.hbmMask) DeleteObject(iconInfo.hbmMask);
    if (iconInfo.hbmColor) DeleteObject(iconInfo.hbmColor);
  }
  DestroyIcon(icon);
}

void ScreenCaptureSurface::Release() {
  // The section must be deselected before it can be deleted.
  if (replaced_) SelectObject(memory_, replaced_);
  if (section_) DeleteObject(section_);
  if (memory_) DeleteDC(memory_);
  if (screen_) ReleaseDC(nullptr, screen_);
  screen_ = memory_ = nullptr;
  section_ = nullptr;
  replaced_ = nullptr;
  bits_ = nullptr;
}

}  // namespace kestrin
