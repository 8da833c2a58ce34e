// GDI objects behind HGDIOBJ values (private to platform_gdi). Handles are
// checked against the table of live objects before use, so a stale or foreign
// handle fails instead of being dereferenced.
#pragma once

#include <cstdint>

#include "gdi/gdi.h"

namespace platform_gdi {

enum class GdiKind : uint32_t { DibSection = 1 };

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
};

// Adds a new object to the table; its handle is its address.
HGDIOBJ RegisterObject(GdiObject* object);
// The live object behind `handle` when it is of `kind`, else null.
GdiObject* FindObject(HGDIOBJ handle, GdiKind kind);
// Removes `handle` from the table and hands its object to the caller; null when not live.
GdiObject* UnregisterObject(HGDIOBJ handle);
DibSectionObject* FindDibSection(HGDIOBJ handle);

}  // namespace platform_gdi
