// The cursor and icons: the pointer's image through XFixes, kept in icon
// objects of premultiplied 0xAARRGGBB pixels.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "gdi/dc_surfaces.h"
#include "gdi/gdi.h"
#include "gdi/gdi_objects.h"
#include "x11/x11_cursor.h"

using platform_gdi::IconObject;

namespace {

// The handle GetCursorInfo reports, as the platform's shared cursor handles.
IconObject* SharedCursor() {
  // The initialiser runs once, on the first call, and its result is kept: if allocation or
  // registration fails then, later calls get the same null and GetCursorInfo keeps returning
  // FALSE.
  static IconObject* cursor = [] {
    auto* made = new (std::nothrow) IconObject;
    if (!made) return made;
    // Set before the object enters the table, so no lookup can find the handle without the mark
    // that makes DestroyIcon refuse it.
    made->shared = true;
    if (platform_gdi::RegisterObject(made)) return made;
    delete made;
    return static_cast<IconObject*>(nullptr);
  }();
  return cursor;
}

// A private copy of an icon's image, so that callers can scale the work to its size without
// holding the icon's lock meanwhile.
struct IconPixels {
  int width = 0, height = 0, xHotspot = 0, yHotspot = 0;
  std::vector<uint32_t> argb;
};

// Copies size, hotspot and pixels under one hold of the icon's lock. GetCursorInfo rewrites the
// shared cursor under the same lock, so a reader gets one whole image and not the size of one with
// the pixels of another. An unknown handle leaves `pixels` as it was.
bool ReadIcon(HICON handle, IconPixels& pixels) {
  IconObject* icon = platform_gdi::FindIcon(handle);
  if (!icon) return false;
  std::lock_guard<std::mutex> hold(icon->lock);
  pixels.width = icon->width;
  pixels.height = icon->height;
  pixels.xHotspot = icon->xHotspot;
  pixels.yHotspot = icon->yHotspot;
  pixels.argb = icon->argb;
  return true;
}

}  // namespace

PLATFORM_API BOOL WINAPI GetCursorInfo(PCURSORINFO info) {
  if (!info || info->cbSize != sizeof(CURSORINFO)) return FALSE;
  platform_x11::Connection* connection = platform_x11::SharedConnection();
  IconObject* cursor = SharedCursor();
  if (!connection || !cursor) return FALSE;
  platform_x11::CursorImage image;
  {
    // The request ends with this block, before the cursor's own lock is taken.
    platform_x11::Request request(*connection);
    if (!platform_x11::ReadCursorImage(request, image)) return FALSE;
  }
  // X has no "hidden" state to ask for: a cursor that shows nothing is hidden.
  const bool showing = std::any_of(image.argb.begin(), image.argb.end(), [](uint32_t p) { return p >> 24 != 0; });
  {
    std::lock_guard<std::mutex> hold(cursor->lock);
    cursor->width = image.width;
    cursor->height = image.height;
    cursor->xHotspot = image.xHotspot;
    cursor->yHotspot = image.yHotspot;
    // This empties image.argb, so the test for visible pixels has to come before it.
    cursor->argb = std::move(image.argb);
  }
  info->flags = showing ? CURSOR_SHOWING : 0;
  info->hCursor = cursor;
  info->ptScreenPos = {image.x, image.y};
  return TRUE;
}

// The copy has its own pixels and its own handle, so later GetCursorInfo calls don't change it.
PLATFORM_API HICON WINAPI CopyIcon(HICON icon) {
  IconPixels pixels;
  if (!ReadIcon(icon, pixels)) return nullptr;
  auto* copy = new (std::nothrow) IconObject;
  if (!copy) return nullptr;
  copy->width = pixels.width;
  copy->height = pixels.height;
  copy->xHotspot = pixels.xHotspot;
  copy->yHotspot = pixels.yHotspot;
  copy->argb = std::move(pixels.argb);
  if (platform_gdi::RegisterObject(copy)) return copy;
  // Registration failed, so the table does not hold the object and it must be freed here.
  delete copy;
  return nullptr;
}

PLATFORM_API BOOL WINAPI GetIconInfo(HICON icon, PICONINFO info) {
  IconPixels pixels;
  if (!info || !ReadIcon(icon, pixels) || pixels.width <= 0 || pixels.height <= 0) return FALSE;
  platform_gdi::DibSectionObject* color = platform_gdi::NewTopDownDib32(pixels.width, pixels.height);
  platform_gdi::DibSectionObject* mask = platform_gdi::NewTopDownDib32(pixels.width, pixels.height);
  if (!color || !mask) {
    // Either pointer may be null here. DeleteObject finds no null in the table and just returns
    // FALSE, so the bitmap that was made is freed and the other call does nothing.
    DeleteObject(color);
    DeleteObject(mask);
    return FALSE;
  }
  // One index serves both bitmaps because 32-bit rows have no padding (3 pixels give a stride of
  // 12 bytes) and both run top to bottom like argb. The loop relies on argb holding width x height
  // entries.
  for (size_t i = 0; i < pixels.argb.size(); ++i) {
    const uint32_t p = pixels.argb[i];
    std::memcpy(color->bits + 4 * i, &p, 4);  // little-endian 0xAARRGGBB: B, G, R, A
    // Only alpha 0 counts as transparent: 0x80402010 gives mask 0, while 0x00000000 gives white,
    // 0x00FFFFFF.
    const uint32_t m = p >> 24 ? 0u : 0x00FFFFFFu;
    std::memcpy(mask->bits + 4 * i, &m, 4);
  }
  info->fIcon = FALSE;
  info->xHotspot = static_cast<DWORD>(pixels.xHotspot);
  info->yHotspot = static_cast<DWORD>(pixels.yHotspot);
  info->hbmMask = mask;
  info->hbmColor = color;
  return TRUE;
}

PLATFORM_API BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon) {
  IconPixels pixels;
  platform_gdi::Surface surface;
  if (!ReadIcon(icon, pixels) || !surface.Open(dc)) return FALSE;
  if (surface.isMemory()) {
    // Open has already accepted this bitmap's depth with RowsOf, so the result needs no second
    // check. The icon is composited straight into the bitmap's memory.
    platform_x11::PixelRows rows;
    platform_gdi::RowsOf(*surface.dib(), rows);
    platform_x11::CompositePremultiplied(pixels.argb.data(), pixels.width, pixels.height, x, y, rows,
                                         surface.bounds().width(), surface.bounds().height());
    return TRUE;
  }
  // A window or the screen is read, composited and written back, for the visible part only. A 32 x
  // 32 icon at (-8, 10) on a 100 x 100 surface gives the box (0, 10)-(24, 42): a 24 x 32 block, in
  // which the icon starts at (-8, 0).
  const platform_gdi::Box drawn =
      platform_gdi::Intersect(platform_gdi::MakeBox(x, y, pixels.width, pixels.height), surface.bounds());
  // An icon wholly outside the surface is a success with nothing to draw.
  if (drawn.empty()) return TRUE;
  platform_gdi::PixelBlock block;
  if (!block.Allocate(drawn.width(), drawn.height()) ||
      !surface.Read(drawn.x0, drawn.y0, drawn.width(), drawn.height(), block.rows()))
    return FALSE;
  platform_x11::CompositePremultiplied(pixels.argb.data(), pixels.width, pixels.height, x - drawn.x0, y - drawn.y0,
                                       block.rows(), drawn.width(), drawn.height());
  return surface.Write(drawn.x0, drawn.y0, drawn.width(), drawn.height(), block.rows());
}

PLATFORM_API BOOL WINAPI DestroyIcon(HICON icon) {
  IconObject* found = platform_gdi::FindIcon(icon);
  if (!found || found->shared) return FALSE;
  // Removal returns the object only to the call that took it out of the table, and the delete
  // below depends on that.
  if (platform_gdi::UnregisterObject(icon) != found) return FALSE;
  delete found;
  return TRUE;
}
