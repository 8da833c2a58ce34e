// Device contexts: screen and window DCs on the shared X connection, memory
// DCs holding a selected bitmap.
#include <mutex>

#include "gdi/gdi.h"
#include "gdi/gdi_display.h"
#include "gdi/gdi_objects.h"
#include "x11/x11_xwayland.h"

using platform_gdi::DcKind;
using platform_gdi::DeviceContextObject;
using platform_gdi::DibSectionObject;

// LeakSanitizer's call, there only in builds that have it.
extern "C" void __lsan_ignore_object(const void* p) __attribute__((weak));

namespace {

// A GC of a connection whose server has gone cannot be freed (Xlib is not
// to be called on it again): its few bytes stay with the connection, which
// the process keeps too.
void FreeGc(platform_x11::Request& request, GC gc) {
  if (request.alive())
    XFreeGC(request.display(), gc);
  else if (__lsan_ignore_object)
    __lsan_ignore_object(gc);
}

// The bitmap a memory DC starts with, shared by all of them.
HGDIOBJ StockBitmap() {
  // Made once and kept. The stock mark exempts it from the one-DC rule in SelectObject and from
  // DeleteObject, which is what lets many DCs hold it at once. If it cannot be made,
  // CreateCompatibleDC keeps failing.
  static HGDIOBJ stock = [] {
    DibSectionObject* dib = platform_gdi::NewTopDownDib32(1, 1);
    if (dib) dib->stock = true;
    return static_cast<HGDIOBJ>(dib);
  }();
  return stock;
}

}  // namespace

PLATFORM_API HDC WINAPI GetDC(HWND window) {
  platform_x11::Connection* connection = platform_x11::SharedConnection();
  if (!connection) return nullptr;
  const Window target = window ? platform_gdi::XWindowOf(window) : connection->root();
  GC gc;
  {
    platform_x11::Request request(*connection);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(request.display(), target, &attributes) || !request.Check()) return nullptr;
    // Xwayland's root window is black wherever no X client draws: a copy of
    // the "screen" would be a black picture of a desktop it does not show.
    if (target == connection->root() && platform_x11::IsXwayland(request)) return nullptr;
    XGCValues values{};
    // The screen's DC draws over every window, as the platform's does.
    values.subwindow_mode = target == connection->root() ? IncludeInferiors : ClipByChildren;
    gc = XCreateGC(request.display(), target, GCSubwindowMode, &values);
    if (!request.Succeeded()) {
      FreeGc(request, gc);
      return nullptr;
    }
  }
  auto* dc = new (std::nothrow) DeviceContextObject;
  if (dc) {
    dc->dcKind = target == connection->root() ? DcKind::Screen : DcKind::Window;
    dc->connection = connection;
    dc->window = target;
    dc->gc = gc;
    if (platform_gdi::RegisterObject(dc)) return dc;
    delete dc;
  }
  platform_x11::Request request(*connection);
  FreeGc(request, gc);
  return nullptr;
}

PLATFORM_API int WINAPI ReleaseDC(HWND, HDC dc) {
  std::unique_lock<std::mutex> hold = platform_gdi::LockObjects();
  auto* found =
      static_cast<DeviceContextObject*>(platform_gdi::FindObjectLocked(dc, platform_gdi::GdiKind::DeviceContext));
  if (!found || found->dcKind == DcKind::Memory) return 0;
  platform_gdi::UnregisterObjectLocked(dc);
  hold.unlock();
  {
    platform_x11::Request request(*found->connection);
    FreeGc(request, found->gc);
  }
  delete found;
  return 1;
}

PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC dc) {
  // The DC is only checked for being live; nothing is taken from it.
  if (dc && !platform_gdi::FindDc(dc)) return nullptr;
  HGDIOBJ stock = StockBitmap();
  if (!stock) return nullptr;
  auto* memory = new (std::nothrow) DeviceContextObject;
  if (!memory) return nullptr;
  memory->dcKind = DcKind::Memory;
  // The stock bitmap's selectedInto is left alone, as many DCs may hold it.
  memory->selected = stock;
  if (platform_gdi::RegisterObject(memory)) return memory;
  delete memory;
  return nullptr;
}

PLATFORM_API BOOL WINAPI DeleteDC(HDC dc) {
  std::unique_lock<std::mutex> hold = platform_gdi::LockObjects();
  auto* found =
      static_cast<DeviceContextObject*>(platform_gdi::FindObjectLocked(dc, platform_gdi::GdiKind::DeviceContext));
  if (!found || found->dcKind != DcKind::Memory) return FALSE;
  auto* dib =
      static_cast<DibSectionObject*>(platform_gdi::FindObjectLocked(found->selected, platform_gdi::GdiKind::DibSection));
  // Clears the bitmap's link back to this DC. If it stayed, DeleteObject and SelectObject would go
  // on refusing the bitmap for a DC that is gone.
  if (dib && dib->selectedInto == dc) dib->selectedInto = nullptr;
  platform_gdi::UnregisterObjectLocked(dc);
  hold.unlock();
  delete found;
  return TRUE;
}

// Keeps two links in step under one hold of the table lock: the DC's `selected`, and a non-stock
// bitmap's `selectedInto`, which names the one DC holding it. Replacing A with B clears A's link,
// sets B's and returns A, which can then be deleted or selected elsewhere.
PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  std::unique_lock<std::mutex> hold = platform_gdi::LockObjects();
  auto* found =
      static_cast<DeviceContextObject*>(platform_gdi::FindObjectLocked(dc, platform_gdi::GdiKind::DeviceContext));
  auto* dib = static_cast<DibSectionObject*>(platform_gdi::FindObjectLocked(object, platform_gdi::GdiKind::DibSection));
  if (!found || found->dcKind != DcKind::Memory || !dib) return nullptr;
  // Must come before the next check, which would refuse a bitmap already selected into this very
  // DC.
  if (found->selected == object) return object;
  if (!dib->stock && dib->selectedInto) return nullptr;
  auto* previous =
      static_cast<DibSectionObject*>(platform_gdi::FindObjectLocked(found->selected, platform_gdi::GdiKind::DibSection));
  if (previous && previous->selectedInto == dc) previous->selectedInto = nullptr;
  if (!dib->stock) dib->selectedInto = dc;
  HGDIOBJ replaced = found->selected;
  found->selected = object;
  return replaced;
}
