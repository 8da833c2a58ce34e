// The few USER calls the Windows tests make beyond what the platform headers
// declare for the toolkit: a window of the test's own, finding and closing a
// message box. Declared from the platform's documentation, in its types.
#pragma once

#include "gdi/gdi.h"
#include "kernel/win_types.h"

// The message parameters and the result are pointer-sized, so they must not be narrowed to 32-bit
// types.
typedef LONG_PTR(WINAPI* WNDPROC)(HWND window, UINT message, UINT_PTR wParam, LONG_PTR lParam);

typedef struct _WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  void* hIcon;
  void* hCursor;
  void* hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW;
// With 8-byte pointers: style and its padding take 8, the procedure 8, the two ints 8 and the six
// remaining pointers 48, together 72.
static_assert(sizeof(WNDCLASSW) == 72, "WNDCLASSW layout");

typedef struct _POINT_PAIR {
  LONG x;
  LONG y;
} POINT_PAIR;

typedef struct _MSG {
  HWND hwnd;
  UINT message;
  UINT_PTR wParam;
  LONG_PTR lParam;
  DWORD time;
  POINT_PAIR pt;
  DWORD lPrivate;
} MSG;
// The handle takes 8, message with padding 8, the two parameters 16, time 4, the point 8 and
// lPrivate 4, together 48.
static_assert(sizeof(MSG) == 48, "MSG layout");

#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define WS_EX_TOPMOST 0x00000008u
#define WM_COMMAND 0x0111u
#define WM_CLOSE 0x0010u
#define IDOK 1
#define PM_REMOVE 0x0001u
// GetPixel's failure value; it cannot be a real colour, whose top byte is zero.
#define CLR_INVALID 0xFFFFFFFFu

// Returns the class atom, or 0 when registration fails.
PLATFORM_API WORD WINAPI RegisterClassW(const WNDCLASSW* windowClass);
PLATFORM_API HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                                         int y, int width, int height, HWND parent, void* menu, HINSTANCE instance,
                                         LPVOID parameter);
PLATFORM_API BOOL WINAPI DestroyWindow(HWND window);
PLATFORM_API LONG_PTR WINAPI DefWindowProcW(HWND window, UINT message, UINT_PTR wParam, LONG_PTR lParam);
// Returns at once with zero when no message waits, so a test can poll without blocking.
PLATFORM_API BOOL WINAPI PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
PLATFORM_API BOOL WINAPI TranslateMessage(const MSG* message);
PLATFORM_API LONG_PTR WINAPI DispatchMessageW(const MSG* message);
PLATFORM_API BOOL WINAPI UpdateWindow(HWND window);
PLATFORM_API HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName);
PLATFORM_API UINT WINAPI GetDlgItemTextW(HWND dialog, int item, LPWSTR text, int size);
PLATFORM_API BOOL WINAPI PostMessageW(HWND window, UINT message, UINT_PTR wParam, LONG_PTR lParam);
// The colour is 0x00BBGGRR, the reverse of GDI+'s channel order. The caller releases the brush
// with DeleteObject.
PLATFORM_API void* WINAPI CreateSolidBrush(DWORD color);
PLATFORM_API DWORD WINAPI GetPixel(HDC dc, int x, int y);
PLATFORM_API int WINAPI FillRect(HDC dc, const RECT* rect, void* brush);
