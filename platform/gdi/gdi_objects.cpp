/*
 * Keeps the process's table of live GDI objects and creates, describes and deletes the DIB
 * sections among them. A handle is the object's address, and it counts as live only while that
 * address is in the table under the expected kind. One mutex guards the table: the functions
 * ending in Locked need the caller to hold it through LockObjects, while the others take it
 * themselves and would deadlock if called under it. Objects are filled in before they are
 * registered, and taken out of the table before they are deleted.
 */
#include "gdi/gdi_objects.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace platform_gdi {
namespace {

// Constant-initialised and trivially destroyed: usable from other modules'
// destructors at exit.
std::mutex tableLock;
// Made on first use and freed, with the objects still in it, when the library
// is unloaded (or the process ends), after every module that links it has run
// its own clean-up. Only touched with tableLock held.
std::unordered_set<GdiObject*>* objectTable = nullptr;

std::mutex& TableLock() { return tableLock; }
std::unordered_set<GdiObject*>& Table() {
  // Even a lookup may create the table, so tableLock must be held for reading too.
  if (!objectTable) objectTable = new std::unordered_set<GdiObject*>;
  return *objectTable;
}

// Object destructors run here with the lock held, so they must not call anything that takes the
// table lock. Clearing the pointer at the end means a later call would start a new table instead
// of using the freed one.
__attribute__((destructor)) void FreeObjectTable() {
  std::lock_guard<std::mutex> hold(tableLock);
  if (!objectTable) return;
  for (GdiObject* object : *objectTable) delete object;
  delete objectTable;
  objectTable = nullptr;
}

}  // namespace

// Pairs with the calloc in CreateDIBSection. When that calloc failed, bits is null and free does
// nothing.
DibSectionObject::~DibSectionObject() { std::free(bits); }

// On null the table has not taken the object, and the caller still has to delete it.
HGDIOBJ RegisterObject(GdiObject* object) {
  std::lock_guard<std::mutex> hold(TableLock());
  try {
    Table().insert(object);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return object;
}

// For callers that must check and change objects as one step, such as SelectObject. The lock
// travels with the returned value and is released by its unlock or destructor.
std::unique_lock<std::mutex> LockObjects() { return std::unique_lock<std::mutex>(TableLock()); }

GdiObject* FindObjectLocked(HGDIOBJ handle, GdiKind kind) {
  // The handle is compared as an address and read only after it is found, so a stale or made-up
  // value is not dereferenced. The cast from void* needs GdiObject to sit at the very start of
  // each derived object.
  auto it = Table().find(static_cast<GdiObject*>(handle));
  if (it == Table().end() || (*it)->kind != kind) return nullptr;
  return *it;
}

size_t LiveObjectCountLocked() { return Table().size(); }

// The lock is released on return, so the pointer holds only until the object is deleted. Code that
// must keep the object from changing meanwhile uses LockObjects with FindObjectLocked.
GdiObject* FindObject(HGDIOBJ handle, GdiKind kind) {
  std::lock_guard<std::mutex> hold(TableLock());
  return FindObjectLocked(handle, kind);
}

// Takes the object out without deleting it and without checking its kind; both are left to the
// caller.
GdiObject* UnregisterObjectLocked(HGDIOBJ handle) {
  auto it = Table().find(static_cast<GdiObject*>(handle));
  if (it == Table().end()) return nullptr;
  GdiObject* found = *it;
  Table().erase(it);
  return found;
}

GdiObject* UnregisterObject(HGDIOBJ handle) {
  std::lock_guard<std::mutex> hold(TableLock());
  return UnregisterObjectLocked(handle);
}

DibSectionObject* FindDibSection(HGDIOBJ handle) {
  return static_cast<DibSectionObject*>(FindObject(handle, GdiKind::DibSection));
}

DeviceContextObject* FindDc(HDC handle) {
  return static_cast<DeviceContextObject*>(FindObject(handle, GdiKind::DeviceContext));
}

IconObject* FindIcon(HGDIOBJ handle) { return static_cast<IconObject*>(FindObject(handle, GdiKind::Icon)); }

DibSectionObject* NewTopDownDib32(LONG width, LONG height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Goes through the public call and looks the handle up again to get the typed pointer. A failed
  // creation gives a null handle, which the lookup turns into a null result.
  return FindDibSection(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0));
}

}  // namespace platform_gdi

using platform_gdi::DibSectionObject;

namespace {

constexpr DWORD kV5HeaderSize = 124;
// Exactly 2^31 bytes still passes, and that total fits the DWORD of biSizeImage.
constexpr size_t kMaxDibBytes = size_t{1} << 31;

}  // namespace

PLATFORM_API HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                             DWORD offset) {
  // Cleared first, so each failure below leaves the caller a null pixel pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > kV5HeaderSize) return nullptr;
  // INT32_MIN is refused because its negation, needed for the height below, does not fit a LONG.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1) return nullptr;
  WORD bpp = h.biBitCount;
  if (bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && bpp != 24)) return nullptr;

  auto* dib = new (std::nothrow) DibSectionObject;
  if (!dib) return nullptr;
  dib->header = h;
  // Only the first 40 bytes of a longer header are kept, so the size is set to match what
  // GetObject later hands out.
  dib->header.biSize = sizeof(BITMAPINFOHEADER);
  dib->width = h.biWidth;
  dib->topDown = h.biHeight < 0;
  dib->height = dib->topDown ? -h.biHeight : h.biHeight;
  dib->bitsPerPixel = bpp;
  // Rounds each row up to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 units, so 16 bytes with 1 of padding. In 64 bits neither this nor the total can overflow for
  // the sizes accepted above.
  uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * bpp + 31) / 32) * 4;
  uint64_t total = stride * static_cast<uint64_t>(dib->height);
  if (total > kMaxDibBytes) {
    delete dib;
    return nullptr;
  }
  dib->stride = static_cast<LONG>(stride);
  dib->header.biSizeImage = static_cast<DWORD>(total);
  if (h.biCompression == BI_BITFIELDS) {
    // The masks follow a 40-byte header, or open the rest of a longer one:
    // byte 40 either way.
    std::memcpy(dib->bitfields, reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER),
                sizeof(dib->bitfields));
  } else if (bpp == 16) {
    // Without masks of its own, a 16-bit bitmap has five bits each for red, green and blue, with
    // the top bit unused.
    dib->bitfields[0] = 0x7C00;
    dib->bitfields[1] = 0x03E0;
    dib->bitfields[2] = 0x001F;
  } else {
    dib->bitfields[0] = 0x00FF0000;
    dib->bitfields[1] = 0x0000FF00;
    dib->bitfields[2] = 0x000000FF;
  }
  // A new section reads as zero, as fresh pages of a mapping do.
  dib->bits = static_cast<uint8_t*>(std::calloc(1, total ? total : 1));
  // Section and offset are only remembered for GetObject; the pixels are in the calloc block, not
  // in the section.
  dib->section = section;
  dib->offset = offset;
  // Registering comes last, so another thread cannot find a half-filled bitmap. On failure the
  // destructor frees the pixels as well.
  if (!dib->bits || !platform_gdi::RegisterObject(dib)) {
    delete dib;
    return nullptr;
  }
  if (bits) *bits = dib->bits;
  return dib;
}

PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ object) {
  // The lock is held from the lookup to the removal, so SelectObject cannot put the bitmap into a
  // DC between the selectedInto check and its removal.
  std::unique_lock<std::mutex> hold = platform_gdi::LockObjects();
  auto* dib = static_cast<DibSectionObject*>(platform_gdi::FindObjectLocked(object, platform_gdi::GdiKind::DibSection));
  // DCs and icons have calls of their own; a bitmap in a DC stays until it is
  // selected out; the stock bitmap is never deleted.
  if (!dib) return FALSE;
  // Reports success although the bitmap stays, since other memory DCs may be holding it.
  if (dib->stock) return TRUE;
  if (dib->selectedInto) return FALSE;
  platform_gdi::UnregisterObjectLocked(object);
  hold.unlock();
  delete dib;
  return TRUE;
}

namespace {

int GetBitmapObject(HGDIOBJ object, int size, void* buffer) {
  DibSectionObject* dib = platform_gdi::FindDibSection(object);
  if (!dib || size < 0) return 0;
  // A null buffer asks for the size needed: 104, the full DIBSECTION.
  if (!buffer) return static_cast<int>(sizeof(DIBSECTION));
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = dib->width;
  bm.bmHeight = dib->height;
  bm.bmWidthBytes = dib->stride;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = dib->bitsPerPixel;
  bm.bmBits = dib->bits;
  // The buffer size picks the answer: 104 or more gets a DIBSECTION, 32 to 103 only the BITMAP,
  // and less gets 0 with nothing written. A size of 64 thus writes and returns 32.
  if (static_cast<size_t>(size) >= sizeof(DIBSECTION)) {
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih = dib->header;
    std::memcpy(ds.dsBitfields, dib->bitfields, sizeof(ds.dsBitfields));
    ds.dshSection = dib->section;
    ds.dsOffset = dib->offset;
    std::memcpy(buffer, &ds, sizeof(ds));
    return static_cast<int>(sizeof(DIBSECTION));
  }
  if (static_cast<size_t>(size) >= sizeof(BITMAP)) {
    std::memcpy(buffer, &bm, sizeof(bm));
    return static_cast<int>(sizeof(BITMAP));
  }
  return 0;
}

}  // namespace

PLATFORM_API int WINAPI GetObjectW(HGDIOBJ object, int size, void* buffer) {
  return GetBitmapObject(object, size, buffer);
}

// Same as GetObjectW, because neither structure holds any text.
PLATFORM_API int WINAPI GetObjectA(HGDIOBJ object, int size, void* buffer) {
  return GetBitmapObject(object, size, buffer);
}
