// GDI, USER and msimg32: the subset this system uses. Objects live in the
// platform_gdi shared library, so a bitmap made in one module is deleted by
// another's DeleteObject.
//
// The screen is the X display named by $DISPLAY, reached through one
// connection of the process; window handles are X window ids, so any X
// client's window can be named. Without a display every screen and window
// call fails as the platform's does (null handles, FALSE, no monitors).
#pragma once

#include "gdi_names.h"
#include "../kernel/win_types.h"

typedef void* HGDIOBJ;
typedef void* HBITMAP;
typedef void* HPALETTE;
typedef void* HDC;
typedef void* HWND;
typedef void* HMONITOR;
typedef void* HICON;
typedef HICON HCURSOR;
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
PLATFORM_STATIC_ASSERT(sizeof(BITMAP) == 32, "BITMAP layout");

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
PLATFORM_STATIC_ASSERT(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER layout");

// The header of a bitmap with colour masks and colour space; CreateDIBSection
// takes it like a BITMAPINFOHEADER (its first 40 bytes are one).
typedef struct tagBITMAPV5HEADER {
  DWORD bV5Size;
  LONG bV5Width;
  LONG bV5Height;
  WORD bV5Planes;
  WORD bV5BitCount;
  DWORD bV5Compression;
  DWORD bV5SizeImage;
  LONG bV5XPelsPerMeter;
  LONG bV5YPelsPerMeter;
  DWORD bV5ClrUsed;
  DWORD bV5ClrImportant;
  DWORD bV5RedMask;
  DWORD bV5GreenMask;
  DWORD bV5BlueMask;
  DWORD bV5AlphaMask;
  DWORD bV5CSType;
  LONG bV5Endpoints[9];  // CIEXYZTRIPLE
  DWORD bV5GammaRed;
  DWORD bV5GammaGreen;
  DWORD bV5GammaBlue;
  DWORD bV5Intent;
  DWORD bV5ProfileData;
  DWORD bV5ProfileSize;
  DWORD bV5Reserved;
} BITMAPV5HEADER;
PLATFORM_STATIC_ASSERT(sizeof(BITMAPV5HEADER) == 124, "BITMAPV5HEADER layout");
#define LCS_GM_IMAGES 4u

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
PLATFORM_STATIC_ASSERT(sizeof(DIBSECTION) == 104, "DIBSECTION layout");

// A DIB section of 24 or 32 bits per pixel; *bits addresses its pixels (rows
// 4-byte aligned, bottom-up unless biHeight is negative). `dc` may be null.
PLATFORM_API HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                             HANDLE section, DWORD offset);
PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ object);
// sizeof(BITMAP) or sizeof(DIBSECTION) bytes; returns the bytes written, 0 on failure.
PLATFORM_API int WINAPI GetObjectW(HGDIOBJ object, int size, void* buffer);
PLATFORM_API int WINAPI GetObjectA(HGDIOBJ object, int size, void* buffer);
#define GetObject GetObjectW

// ---- Device contexts ----
//
// GetDC gives a DC on the screen (null window: the root window) or on one
// window; CreateCompatibleDC a memory DC, which draws into the bitmap
// selected into it (a 1 x 1 stock bitmap until one is). Coordinates of a
// window DC are the window's own.

// Null without a display, or for a window that does not exist; the screen's
// DC is null on Xwayland, whose root window does not show the desktop
// (platform_gdi::ScreenRefusal in desktop_session.h says why).
PLATFORM_API HDC WINAPI GetDC(HWND window);
// 1 released, 0 when `dc` is no DC of GetDC.
PLATFORM_API int WINAPI ReleaseDC(HWND window, HDC dc);
// `dc` may be null; memory DCs need no display.
PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC dc);
// Memory DCs only; a bitmap still selected into it is selected out, not deleted.
PLATFORM_API BOOL WINAPI DeleteDC(HDC dc);
// Selects a bitmap into a memory DC and returns the one it replaces; null when
// either is not what it should be, or the bitmap is selected into another DC.
PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);

// ---- Blits (24- and 32-bit bitmaps) ----

#define SRCCOPY 0x00CC0020u
#define CAPTUREBLT 0x40000000u  // accepted; X copies what is on the screen either way

// Copies a rectangle between DCs: the screen or a window into a memory DC
// (what of the rectangle is not on the screen is black, the fourth byte of a
// 32-bit bitmap is 0), a memory DC into a window or the screen, and between
// memory DCs. Only SRCCOPY (optionally with CAPTUREBLT). The destination
// rectangle is clipped to the destination; what of the source rectangle lies
// outside a source bitmap is black.
PLATFORM_API BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                                int sourceY, DWORD rasterOperation);
// As BitBlt, scaling the source rectangle to the destination one by taking
// the nearest source pixel. Negative sizes (mirroring) are refused.
PLATFORM_API BOOL WINAPI StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                                    int sourceY, int sourceWidth, int sourceHeight, DWORD rasterOperation);

#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

typedef struct _BLENDFUNCTION {
  BYTE BlendOp;              // AC_SRC_OVER
  BYTE BlendFlags;           // 0
  BYTE SourceConstantAlpha;  // applied to every source pixel
  BYTE AlphaFormat;          // AC_SRC_ALPHA: the source has premultiplied alpha
} BLENDFUNCTION;

// Composites a memory DC's bitmap over the destination (a window, the screen
// or another memory DC), scaled to the destination rectangle (nearest
// pixel). The source rectangle must lie within the source bitmap; with
// AC_SRC_ALPHA the source is 32-bit premultiplied B, G, R, A.
PLATFORM_API BOOL WINAPI AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                                    int sourceY, int sourceWidth, int sourceHeight, BLENDFUNCTION blend);

// ---- Cursor and icons (the pointer's image through XFixes) ----

#define CURSOR_SHOWING 0x00000001u

typedef struct tagCURSORINFO {
  DWORD cbSize;  // sizeof(CURSORINFO)
  DWORD flags;   // CURSOR_SHOWING unless the cursor image is fully transparent
  HCURSOR hCursor;
  POINT ptScreenPos;
} CURSORINFO, *PCURSORINFO;
PLATFORM_STATIC_ASSERT(sizeof(CURSORINFO) == 24, "CURSORINFO layout");

typedef struct _ICONINFO {
  BOOL fIcon;  // FALSE: a cursor
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;   // 32-bit: white where the image is fully transparent, else black
  HBITMAP hbmColor;  // 32-bit premultiplied B, G, R, A, rows top to bottom
} ICONINFO, *PICONINFO;
PLATFORM_STATIC_ASSERT(sizeof(ICONINFO) == 32, "ICONINFO layout");

// The pointer's place and current image. hCursor is the process's one shared
// cursor handle: it shows the image of the latest call; CopyIcon keeps one.
PLATFORM_API BOOL WINAPI GetCursorInfo(PCURSORINFO info);
PLATFORM_API HICON WINAPI CopyIcon(HICON icon);
// The two bitmaps are the caller's, released with DeleteObject.
PLATFORM_API BOOL WINAPI GetIconInfo(HICON icon, PICONINFO info);
// Composites the icon with its top-left corner at (x, y) of the DC, clipped.
PLATFORM_API BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon);
// FALSE for the shared cursor handle.
PLATFORM_API BOOL WINAPI DestroyIcon(HICON icon);

// ---- Message box ----

#define MB_OK 0x00000000u
#define MB_ICONINFORMATION 0x00000040u
#define MB_TOPMOST 0x00040000u
#define IDOK 1

// A small dialog of our own: the caption, the text's lines and one OK button,
// kept above other windows; Enter, Escape, a click on OK or the window
// manager's close end it (IDOK). Boxes other than MB_OK are refused (0).
// Without a display the caption and text go to standard error and the call
// returns IDOK at once, so that nothing waits on a box nobody can see.
PLATFORM_API int WINAPI MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD languageId);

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
PLATFORM_STATIC_ASSERT(sizeof(MONITORINFO) == 40, "MONITORINFO layout");

typedef struct tagMONITORINFOEXA {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
  CHAR szDevice[CCHDEVICENAME];  // RandR's name of the monitor
} MONITORINFOEXA;
PLATFORM_STATIC_ASSERT(sizeof(MONITORINFOEXA) == 72, "MONITORINFOEXA layout");

typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data);

// Calls `callback` for each monitor in RandR's order (the primary first) with
// its rectangle in screen coordinates, clipped to `clip` when given; stops
// when the callback returns FALSE. A display without RandR monitors has one
// primary monitor covering the screen; when RandR names no primary, the first
// monitor is. With a screen or window DC, only monitors the DC's area touches
// are reported, and the rectangle is in the DC's coordinates (and `clip`
// too). FALSE without a display.
PLATFORM_API BOOL WINAPI EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data);
// FALSE for a monitor that is no longer there or a cbSize of another value.
PLATFORM_API BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
// The monitor the window overlaps most (the desktop window: the primary one);
// for a window on no monitor, or one that does not exist, what `flags` says.
PLATFORM_API HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags);
// The root window of the display; null without a display.
PLATFORM_API HWND WINAPI GetDesktopWindow(void);

// Diagnostics of this library, not part of GDI: the live GDI objects of the
// process (bitmaps, DCs, icons; stock objects too).
PLATFORM_API UINT WINAPI GdiDiagnosticObjectCount(void);
