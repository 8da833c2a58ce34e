// BMP: 24 bits for opaque images, 32 bits with an alpha mask otherwise;
// rows bottom-up, as most readers expect.
#include <bit>
#include <cstddef>
#include <cstring>

#include "gdiplus/encode/encoders.h"
#include "kernel/byte_order.h"

namespace gdiplus_encode {
namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) { platform::StoreLe16(&out[at], static_cast<uint16_t>(v)); }
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { platform::StoreLe32(&out[at], v); }

// B, G, R of each B, G, R, A pixel: four pixels at a time as three 32-bit
// words, a fraction of the work of byte by byte (the words in the
// little-endian order of both platforms).
void DropAlpha(const uint8_t* src, int32_t width, uint8_t* dst) {
  static_assert(std::endian::native == std::endian::little);
  int32_t x = 0;
  for (; x + 4 <= width; x += 4, src += 16, dst += 12) {
    uint32_t p[4];
    std::memcpy(p, src, sizeof p);
    const uint32_t words[3] = {(p[0] & 0xFFFFFFu) | p[1] << 24, (p[1] >> 8 & 0xFFFFu) | p[2] << 16,
                               (p[2] >> 16 & 0xFFu) | p[3] << 8};
    std::memcpy(dst, words, sizeof words);
  }
  for (; x < width; ++x, src += 4, dst += 3) dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
}

}  // namespace

bool EncodeBmp(const EncodeInput& in, std::vector<uint8_t>& out) {
  const uint32_t headerSize = in.hasAlpha ? 108 : 40;  // BITMAPV4HEADER carries the alpha mask
  const uint32_t bpp = in.hasAlpha ? 32 : 24;
  const uint64_t rowBytes = static_cast<uint64_t>(in.width) * bpp / 8;
  const uint64_t stride = (rowBytes + 3) & ~uint64_t{3};
  const uint64_t imageBytes = stride * static_cast<uint64_t>(in.height);
  const uint64_t offset = 14 + headerSize;
  if (offset + imageBytes > UINT32_MAX) return false;
  // The header, then each row appended as it is made: the rows' bytes are
  // written once, not zeroed first.
  out.clear();
  out.reserve(offset + imageBytes);
  out.resize(offset, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(offset + imageBytes));
  Put32(out, 10, static_cast<uint32_t>(offset));
  Put32(out, 14, headerSize);
  Put32(out, 18, static_cast<uint32_t>(in.width));
  Put32(out, 22, static_cast<uint32_t>(in.height));
  Put16(out, 26, 1);
  Put16(out, 28, bpp);
  Put32(out, 30, in.hasAlpha ? 3 : 0);  // BI_BITFIELDS : BI_RGB
  Put32(out, 34, static_cast<uint32_t>(imageBytes));
  Put32(out, 38, 2835);  // 72 dpi
  Put32(out, 42, 2835);
  if (in.hasAlpha) {
    Put32(out, 54, 0x00FF0000);
    Put32(out, 58, 0x0000FF00);
    Put32(out, 62, 0x000000FF);
    Put32(out, 66, 0xFF000000);
    Put32(out, 70, 0x73524742);  // 'sRGB'
  }
  std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
  for (int32_t y = in.height - 1; y >= 0; --y) {  // bottom-up
    const uint8_t* src = in.bgra + static_cast<size_t>(y) * in.width * 4;
    if (in.hasAlpha) {
      out.insert(out.end(), src, src + rowBytes);
    } else {
      DropAlpha(src, in.width, row.data());
      out.insert(out.end(), row.begin(), row.begin() + static_cast<ptrdiff_t>(rowBytes));
    }
    out.insert(out.end(), static_cast<size_t>(stride - rowBytes), 0);
  }
  return true;
}

}  // namespace gdiplus_encode
