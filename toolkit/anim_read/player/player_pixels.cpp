#include "anim_read/player/player_pixels.h"

namespace kestrin {
namespace {

// c over white at alpha a, rounded to nearest: an opaque channel stays as it is.
inline uint32_t OverWhite(uint32_t c, uint32_t a) { return (c * a + (255 - a) * 255 + 127) / 255; }

}  // namespace

bool ConvertCanvasToDib(const uint8_t* rgba, size_t count, uint32_t* dib) {
  size_t i = 0;
  for (; i < count; ++i) {
    const uint8_t* p = rgba + i * 4;
    if (p[3] != 255) break;
    dib[i] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  if (i == count) return false;
  for (; i < count; ++i) {
    const uint8_t* p = rgba + i * 4;
    const uint32_t a = p[3];
    dib[i] = a == 0 ? 0xFFFFFFFFu
                    : 0xFF000000u | OverWhite(p[0], a) << 16 | OverWhite(p[1], a) << 8 | OverWhite(p[2], a);
  }
  return true;
}

}  // namespace kestrin
