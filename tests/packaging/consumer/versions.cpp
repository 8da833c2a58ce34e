// The toolkit's headers from C++: the include form callers use, one call each.
#include <kestrin/gdiplus/gdiplus_flat.h>
#include <kestrin/kestrin.h>

#include <cstdio>

int main() {
  GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
  ULONG_PTR token = 0;
  if (GdiplusStartup(&token, &input, nullptr) != Ok) return 1;
  GdiplusShutdown(token);
  std::printf("toolkit %s, libwebp %06x\n", Web_DLL_Version2(), static_cast<unsigned>(WebPGetDecoderVersion()));
  return 0;
}
