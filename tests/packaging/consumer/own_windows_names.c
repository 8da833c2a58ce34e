/* A caller with Windows names of its own, beside the toolkit's and the capture
   library's headers: they declare none of our platform types, macros or
   status values, so nothing here clashes. Compiled as C and as C++. The
   toolkit's interface speaks of GDI+ images as struct GpImage and struct
   GpBitmap, the only such names it shows. */
#include <kestrin/kestrin.h>
#include <kestrin/scrivel.h>

#if defined(TRUE) || defined(FALSE) || defined(WINAPI) || defined(MAX_PATH) || defined(INVALID_HANDLE_VALUE) || \
    defined(S_OK) || defined(CP_UTF8) || defined(PixelFormat32bppARGB) || defined(PLATFORM_API)
#error "a platform macro reached the caller"
#endif

typedef double BOOL, BYTE, WORD, DWORD, UINT, INT, LONG, ULONG, HRESULT, WCHAR, CHAR;
typedef double HANDLE, HMODULE, HLOCAL, HGLOBAL, HBITMAP, HDC, HWND, HMONITOR, HICON, HGDIOBJ;
typedef double LPWSTR, LPCWSTR, LPSTR, LPCSTR, LPVOID, GUID, CLSID, IID, LARGE_INTEGER, RECT, POINT;
typedef double GpStatus, Status, PixelFormat, BitmapData, GdiplusStartupInput, IStream, ARGB;
enum CallerStatus { Ok = 3, GenericError, InvalidParameter, OutOfMemory };

int main(void) {
  DWORD own = 1.5;
  return own > 1.0 && Ok == 3 ? 0 : 1;
}
