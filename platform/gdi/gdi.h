// GDI, USER and msimg32: the subset this system uses. Objects live in the
// platform_gdi shared library, so a bitmap made in one module is deleted by
// another's DeleteObject.
//
// The screen is the X display named by $DISPLAY, reached through one
// connection of the process; window handles are X window ids, so any X
// client's window can be named. Without a display every screen and window
// call fails as the platform's does (null handles, FALSE, no monitors).
#pragma once

#include "kernel/win_types.h"

typedef void* HGDIOBJ;
typedef void* HBITMAP;
typedef void* HPALETTE;
typedef void* HDC;
typedef void* HWND;
typedef void* HMONITOR;
typedef LONG_PTR LPARAM;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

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

// ---- Monitors (RandR 1.5 monitors of the display) ----

#define MONITOR_DEFAULTTONULL 0u
#define MONITOR_DEFAULTTOPRIMARY 1u
#define MONITOR_DEFAULTTONEAREST 2u
#define MONITORINFOF_PRIMARY 1u
#define CCHDEVICENAME 32

typedef struct tagMONITORINFO {
  DWORD cbSize;  // sizeof(MONITORINFO) or sizeof(MONITORINFOEXA)
  RECT rcMonitor;
  RECT rcWork;  // the same as rcMonitor: X has no work area of its own
  DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;
static_assert(sizeof(MONITORINFO) == 40, "MONITORINFO layout");

typedef struct tagMONITORINFOEXA {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
  CHAR szDevice[CCHDEVICENAME];  // RandR's name of the monitor
} MONITORINFOEXA;
static_assert(sizeof(MONITORINFOEXA) == 72, "MONITORINFOEXA layout");

typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data);

// Calls `callback` for each monitor in RandR's order (the primary first) with
// its rectangle in screen coordinates, clipped to `clip` when given; stops
// when the callback returns FALSE. A display without RandR monitors has one
// primary monitor covering the screen; when RandR names no primary, the first
// monitor is. With a DC, only monitors the DC's area touches are reported, and
// the rectangle is in the DC's coordinates (and `clip` too). FALSE without a
// display.
PLATFORM_API BOOL WINAPI EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data);
// FALSE for a monitor that is no longer there or a cbSize of another value.
PLATFORM_API BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
// The monitor the window overlaps most (the desktop window: the primary one);
// for a window on no monitor, or one that does not exist, what `flags` says.
PLATFORM_API HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags);
// The root window of the display; null without a display.
PLATFORM_API HWND WINAPI GetDesktopWindow(void);
