/*
 * Reads the pointer's current image through XFixes and blends premultiplied pixels over rows of
 * memory. The two functions share no state: the reader fills a CursorImage, whose pixels and size
 * are in the form the compositor takes. The hotspot is stored but not applied, so a caller that
 * wants the image where the pointer shows it subtracts the hotspot from the position to get left
 * and top.
 */
#include "x11/x11_cursor.h"

#include <X11/extensions/Xfixes.h>

#include <algorithm>

namespace platform_x11 {

bool ReadCursorImage(Request& request, CursorImage& image) {
  Display* display = request.display();
  int opcode, eventBase, errorBase;
  // Asked of the server first: libXfixes keeps a record for a display without it.
  if (!request.alive() || !XQueryExtension(display, "XFIXES", &opcode, &eventBase, &errorBase)) return false;
  int major = 0, minor = 0;
  if (!XFixesQueryExtension(display, &eventBase, &errorBase) || !XFixesQueryVersion(display, &major, &minor))
    return false;
  XFixesCursorImage* cursor = XFixesGetCursorImage(display);
  if (!cursor) return false;
  image.x = cursor->x;
  image.y = cursor->y;
  image.xHotspot = cursor->xhot;
  image.yHotspot = cursor->yhot;
  image.width = cursor->width;
  image.height = cursor->height;
  // Xlib hands the 32-bit pixels out in longs.
  const size_t count = static_cast<size_t>(cursor->width) * cursor->height;
  image.argb.resize(count);
  for (size_t i = 0; i < count; ++i) image.argb[i] = static_cast<uint32_t>(cursor->pixels[i]);
  XFree(cursor);
  return request.Check();
}

void CompositePremultiplied(const uint32_t* argb, int imageWidth, int imageHeight, int left, int top,
                            const PixelRows& target, int width, int height) {
  const int x0 = std::max(0, left), y0 = std::max(0, top);
  // The sum is taken in 64 bits so that a large left cannot overflow. An image 32 wide at left =
  // -10 covers columns 0 to 21.
  const int x1 = static_cast<int>(std::min<long long>(width, static_cast<long long>(left) + imageWidth));
  const int y1 = static_cast<int>(std::min<long long>(height, static_cast<long long>(top) + imageHeight));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y - top) * imageWidth + (x - left)];
      const uint32_t a = p >> 24;
      if (a == 0 && (p & 0xFFFFFFu) == 0) continue;
      uint8_t* out = target.At(x, y);
      const uint8_t source[3] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
      // Byte positions of R, G, B in the target.
      const int r = target.layout == PixelLayout::kRgba ? 0 : 2, b = 2 - r;
      const int at[3] = {r, 1, b};
      for (int c = 0; c < 3; ++c) {
        // The colour already carries its alpha, so only the target is scaled: a = 128, source 100
        // and target 200 give 100 + (200 * 127 + 127) / 255 = 200. The cap below catches colours
        // larger than their alpha.
        const uint32_t blended = source[c] + (out[at[c]] * (255 - a) + 127) / 255;
        out[at[c]] = static_cast<uint8_t>(std::min<uint32_t>(blended, 255));
      }
    }
}

}  // namespace platform_x11
