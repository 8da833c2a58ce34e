// Our side of the still-decode row of bench/compare: a WebP file decoded into
// a GDI+ bitmap in memory (WebP_BitmapCreateGDIp), as dwebp decodes without
// writing. Exit status 0 when the bitmap was made.
//
//   decode_to_memory FILE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "gdiplus/gdiplus_flat.h"
#include "kestrin_still.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decode_to_memory FILE\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GdiplusStartupInput input = {1, nullptr, FALSE, FALSE};
  ULONG_PTR token = 0;
  if (bytes.empty() || GdiplusStartup(&token, &input, nullptr) != Ok) return 2;
  void* bitmap = WebP_BitmapCreateGDIp(bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr);
  if (bitmap) GdipDisposeImage(static_cast<GpImage*>(bitmap));
  GdiplusShutdown(token);
  return bitmap ? 0 : 2;
}
