// GDI, USER and msimg32: the subset this system uses. Objects live in the
// platform_gdi shared library, so a bitmap made in one module is deleted by
// another's DeleteObject.
#pragma once

#include "kernel/win_types.h"

typedef void* HGDIOBJ;
typedef void* HBITMAP;
typedef void* HPALETTE;
typedef void* HDC;
typedef void* HWND;

#define BI_RGB 0u
#define BI_BITFIELDS 3u
#define DIB_RGB_COLORS 0u

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
} BITMAP;
static_assert(sizeof(BITMAP) == 32, "BITMAP layout");

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: top-down rows
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER layout");

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION;
static_assert(sizeof(DIBSECTION) == 104, "DIBSECTION layout");

// A DIB section of 24 or 32 bits per pixel; *bits addresses its pixels (rows
// 4-byte aligned, bottom-up unless biHeight is negative). `dc` may be null.
PLATFORM_API HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                             HANDLE section, DWORD offset);
PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ object);
// sizeof(BITMAP) or sizeof(DIBSECTION) bytes; returns the bytes written, 0 on failure.
PLATFORM_API int WINAPI GetObjectW(HGDIOBJ object, int size, void* buffer);
PLATFORM_API int WINAPI GetObjectA(HGDIOBJ object, int size, void* buffer);
#define GetObject GetObjectW

// Diagnostics of this library, not part of GDI: the live GDI objects (bitmaps)
// of the process.
PLATFORM_API UINT WINAPI GdiDiagnosticObjectCount(void);
