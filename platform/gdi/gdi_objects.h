// GDI objects behind HGDIOBJ values (private to platform_gdi). Handles are
// checked against the table of live objects before use, so a stale or foreign
// handle fails instead of being dereferenced.
//
// A handle is meant for one thread at a time, as on the platform: the table
// lock guards lookups and the selection of bitmaps into DCs, not the use of
// an object while another thread deletes it.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "gdi/gdi.h"

struct _XGC;

namespace platform_x11 {
class Connection;
}

namespace platform_gdi {

enum class GdiKind : uint32_t { DibSection = 1, DeviceContext, Icon };

struct GdiObject {
  explicit GdiObject(GdiKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  GdiKind kind;
};

struct DibSectionObject : GdiObject {
  DibSectionObject() : GdiObject(GdiKind::DibSection) {}
  ~DibSectionObject() override;
  BITMAPINFOHEADER header{};  // as created (biHeight negative for top-down rows)
  DWORD bitfields[3]{};
  LONG width = 0;
  LONG height = 0;  // rows, always positive
  bool topDown = false;
  WORD bitsPerPixel = 0;
  LONG stride = 0;  // bytes per row, a multiple of 4
  uint8_t* bits = nullptr;
  HANDLE section = nullptr;
  DWORD offset = 0;
  HDC selectedInto = nullptr;  // the memory DC it is selected into
  bool stock = false;          // the 1 x 1 bitmap of a new memory DC: never deleted
};

enum class DcKind { Screen, Window, Memory };

// X resources of a DC are freed by ReleaseDC, never by the destructor: at
// unload the connections may already be closed.
struct DeviceContextObject : GdiObject {
  DeviceContextObject() : GdiObject(GdiKind::DeviceContext) {}
  DcKind dcKind = DcKind::Memory;
  platform_x11::Connection* connection = nullptr;  // screen and window DCs
  unsigned long window = 0;                         // the X window (the root for the screen)
  _XGC* gc = nullptr;
  HGDIOBJ selected = nullptr;  // memory DCs: the bitmap selected into it
};

// A cursor or icon image: premultiplied 0xAARRGGBB pixels, rows top to bottom.
struct IconObject : GdiObject {
  IconObject() : GdiObject(GdiKind::Icon) {}
  std::mutex lock;  // the shared cursor is refreshed while others copy it
  int width = 0;
  int height = 0;
  int xHotspot = 0;
  int yHotspot = 0;
  std::vector<uint32_t> argb;
  bool shared = false;  // the cursor GetCursorInfo reports: never destroyed
};

// Adds a new object to the table; its handle is its address.
HGDIOBJ RegisterObject(GdiObject* object);
// The live object behind `handle` when it is of `kind`, else null.
GdiObject* FindObject(HGDIOBJ handle, GdiKind kind);
// Removes `handle` from the table and hands its object to the caller; null when not live.
GdiObject* UnregisterObject(HGDIOBJ handle);
DibSectionObject* FindDibSection(HGDIOBJ handle);
DeviceContextObject* FindDc(HDC handle);
IconObject* FindIcon(HGDIOBJ handle);

// The table lock, for changes that must see several objects at once
// (selection); the *Locked lookups are used while it is held.
std::unique_lock<std::mutex> LockObjects();
GdiObject* FindObjectLocked(HGDIOBJ handle, GdiKind kind);
GdiObject* UnregisterObjectLocked(HGDIOBJ handle);
size_t LiveObjectCountLocked();

// A DIB section of `width` x `height` at 32 bits per pixel, rows top to
// bottom, registered; null when it cannot be made.
DibSectionObject* NewTopDownDib32(LONG width, LONG height);

}  // namespace platform_gdi
