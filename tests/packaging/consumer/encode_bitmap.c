/* A C11 caller of an installed toolkit: makes a GDI+ bitmap, encodes it
   losslessly through the toolkit and checks the file against the pixels. */
#include <kestrin/gdiplus/gdiplus_flat.h>
#include <kestrin/kestrin.h>
#include <kestrin/kernel/kernel.h> /* every kernel header compiles as C */
#include <kestrin/kernel/memory.h>
#include <kestrin/kernel/utf16.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webp/decode.h>

enum { kWidth = 17, kHeight = 9 };

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  /* The output name arrives as UTF-8; the toolkit takes UTF-16. */
  WCHAR name[512];
  if (MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, name, 512) <= 0) return 2;
  GdiplusStartupInput input = {1, NULL, FALSE, FALSE};
  ULONG_PTR token = 0;
  if (GdiplusStartup(&token, &input, NULL) != Ok) return 3;

  uint8_t pixels[kWidth * kHeight * 4];
  for (int i = 0; i < kWidth * kHeight; ++i) {
    pixels[4 * i + 0] = (uint8_t)(i * 7);  /* B */
    pixels[4 * i + 1] = (uint8_t)(i * 3);  /* G */
    pixels[4 * i + 2] = (uint8_t)(255 - i); /* R */
    pixels[4 * i + 3] = 255;
  }
  GpBitmap* bitmap = NULL;
  int status = 4;
  if (GdipCreateBitmapFromScan0(kWidth, kHeight, kWidth * 4, PixelFormat32bppARGB, pixels, &bitmap) == Ok) {
    status = WebP_CreateWebPLosslessSimpleFromBitmap(name, (GpImage*)bitmap) == 1 ? 0 : 6;
    GdipDisposeImage((GpImage*)bitmap);
  }
  GdiplusShutdown(token);
  if (status != 0) return status;

  uint8_t* bytes = NULL;
  const int64_t size = LoadWebPImageBin(name, &bytes);
  if (size <= 0) return 7;
  int width = 0, height = 0;
  uint8_t* decoded = WebPDecodeBGRA(bytes, (size_t)size, &width, &height);
  LocalFree(bytes);
  const int same = decoded && width == kWidth && height == kHeight && memcmp(decoded, pixels, sizeof(pixels)) == 0;
  WebPFree(decoded);
  printf("%s %dx%d, toolkit %s\n", same ? "same pixels" : "different pixels", width, height, Web_DLL_Version2());
  return same ? 0 : 8;
}
