// Pixel layouts of the stored formats and their conversion through straight
// B, G, R, A bytes.
#include <cstring>

#include "gdiplus/gdiplus_objects.h"
#include "kernel/byte_order.h"

namespace gdiplus_impl {
namespace {

// Repeats the top bits in the freed low bits so that the full range is reached: 31 gives 248 | 7 =
// 255 and 0 stays 0, where a plain shift would stop at 248.
inline uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
inline uint8_t Expand6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }
using platform::LoadLe16;
inline void StoreLe16(uint8_t* p, uint32_t v) { platform::StoreLe16(p, static_cast<uint16_t>(v)); }

}  // namespace

// These are the formats both row converters have a case for. One added here needs a case in each,
// or its rows read as zeros and are never written.
bool IsSupportedFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat16bppRGB555:
    case PixelFormat16bppRGB565:
    case PixelFormat16bppARGB1555:
    case PixelFormat24bppRGB:
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
    case PixelFormat32bppPARGB:
      return true;
    default:
      return false;
  }
}

// Bits 8 to 15 of a GDI+ format value hold its bits per pixel, so 24 gives 3. Formats below 8 bits
// per pixel give 0.
int BytesPerPixel(PixelFormat format) { return (format >> 8) & 0xFF ? ((format >> 8) & 0xFF) / 8 : 0; }

INT AlignedStride(INT width, PixelFormat format) {
  // Rounds up to a multiple of 4: five pixels of 3 bytes are 15, and (15 + 3) & ~3 is 16. A stride
  // too large for INT gives 0.
  uint64_t bytes = (static_cast<uint64_t>(width) * BytesPerPixel(format) + 3) & ~uint64_t{3};
  return bytes > static_cast<uint64_t>(INT32_MAX) ? 0 : static_cast<INT>(bytes);
}

// The bgra row needs count * 4 bytes. For 2- and 3-byte formats it must not start where src does,
// as writing runs ahead of reading.
void RowToArgb(PixelFormat format, const uint8_t* src, uint8_t* bgra, INT count) {
  switch (format) {
    case PixelFormat32bppARGB:
      std::memmove(bgra, src, static_cast<size_t>(count) * 4);
      return;
    case PixelFormat32bppRGB:
      for (INT i = 0; i < count; ++i, src += 4, bgra += 4) {
        bgra[0] = src[0];
        bgra[1] = src[1];
        bgra[2] = src[2];
        bgra[3] = 255;
      }
      return;
    case PixelFormat32bppPARGB:
      for (INT i = 0; i < count; ++i, src += 4, bgra += 4) {
        uint32_t a = src[3];
        for (int c = 0; c < 3; ++c) {
          // Undoes the premultiplication, rounding to nearest: 64 at alpha 128 gives (16320 + 64)
          // / 128 = 128. Alpha 0 must not reach the division. A stored colour above its alpha
          // exceeds 255, hence the clamp below.
          uint32_t v = a ? (src[c] * 255u + a / 2) / a : 0;
          bgra[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
        bgra[3] = static_cast<uint8_t>(a);
      }
      return;
    case PixelFormat24bppRGB:
      for (INT i = 0; i < count; ++i, src += 3, bgra += 4) {
        bgra[0] = src[0];
        bgra[1] = src[1];
        bgra[2] = src[2];
        bgra[3] = 255;
      }
      return;
    case PixelFormat16bppRGB555:
    case PixelFormat16bppARGB1555:
      for (INT i = 0; i < count; ++i, src += 2, bgra += 4) {
        uint32_t v = LoadLe16(src);
        bgra[0] = Expand5(v & 31);
        bgra[1] = Expand5((v >> 5) & 31);
        bgra[2] = Expand5((v >> 10) & 31);
        // RGB555 ignores its top bit and is opaque; in ARGB1555 that bit alone decides between 255
        // and 0.
        bgra[3] = format == PixelFormat16bppRGB555 || (v & 0x8000) ? 255 : 0;
      }
      return;
    case PixelFormat16bppRGB565:
      for (INT i = 0; i < count; ++i, src += 2, bgra += 4) {
        uint32_t v = LoadLe16(src);
        bgra[0] = Expand5(v & 31);
        bgra[1] = Expand6((v >> 5) & 63);
        bgra[2] = Expand5((v >> 11) & 31);
        bgra[3] = 255;
      }
      return;
    default:
      std::memset(bgra, 0, static_cast<size_t>(count) * 4);
  }
}

void RowFromArgb(PixelFormat format, const uint8_t* bgra, uint8_t* dst, INT count) {
  switch (format) {
    case PixelFormat32bppARGB:
      std::memmove(dst, bgra, static_cast<size_t>(count) * 4);
      return;
    case PixelFormat32bppRGB:
      for (INT i = 0; i < count; ++i, dst += 4, bgra += 4) {
        dst[0] = bgra[0];
        dst[1] = bgra[1];
        dst[2] = bgra[2];
        dst[3] = 255;
      }
      return;
    case PixelFormat32bppPARGB:
      for (INT i = 0; i < count; ++i, dst += 4, bgra += 4) {
        uint32_t a = bgra[3];
        // Adding 127 rounds the quotient to nearest: 128 at alpha 128 gives 16511 / 255 = 64,
        // which RowToArgb turns back into 128.
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>((bgra[c] * a + 127) / 255);
        dst[3] = static_cast<uint8_t>(a);
      }
      return;
    case PixelFormat24bppRGB:
      for (INT i = 0; i < count; ++i, dst += 3, bgra += 4) {
        dst[0] = bgra[0];
        dst[1] = bgra[1];
        dst[2] = bgra[2];
      }
      return;
    case PixelFormat16bppRGB555:
    case PixelFormat16bppARGB1555:
      for (INT i = 0; i < count; ++i, dst += 2, bgra += 4) {
        // Dropping the low three bits exactly undoes Expand5, so a 16-bit pixel survives a trip
        // through both converters.
        uint32_t v = (bgra[0] >> 3) | ((bgra[1] >> 3) << 5) | ((bgra[2] >> 3) << 10);
        if (format == PixelFormat16bppARGB1555 && bgra[3] >= 128) v |= 0x8000;
        StoreLe16(dst, v);
      }
      return;
    case PixelFormat16bppRGB565:
      for (INT i = 0; i < count; ++i, dst += 2, bgra += 4)
        StoreLe16(dst, (bgra[0] >> 3) | ((bgra[1] >> 2) << 5) | ((bgra[2] >> 3) << 11));
      return;
    default:
      return;
  }
}

}  // namespace gdiplus_impl
