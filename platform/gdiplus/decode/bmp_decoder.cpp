// BMP, our own: 1, 2, 4, 8, 16, 24 and 32 bits per pixel; uncompressed,
// bit fields and run-length (RLE8, RLE4); bottom-up and top-down rows; the
// core (OS/2 1.x), info and V2-V5 headers.
//
// Uncompressed rows must all be in the file. Run-length data can end the
// bitmap in two bytes, so a run-length bitmap larger than its file's size can
// describe (kernel/work_budget.h) is refused as OutOfMemory.
#include <cstring>

#include "decode_common.h"
#include "gdiplus/gdiplus_flat.h"
#include "kernel/byte_order.h"
#include "kernel/work_budget.h"

namespace gdiplus_codec::detail {
namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

using platform::LoadLe16;
using platform::LoadLe32;

// One channel of a bit-field pixel, widened to 8 bits by repeating its bits
// (5-bit 31 is 255, 16 is 132), or narrowed by dropping the low ones.
struct Channel {
  uint32_t mask = 0;
  unsigned shift = 0;
  unsigned bits = 0;

  // A zero mask returns early because the bit-counting builtins are undefined for 0. Mask 0x07E0
  // gives shift 5 and 6 bits.
  explicit Channel(uint32_t m = 0) : mask(m) {
    if (!mask) return;
    shift = static_cast<unsigned>(__builtin_ctz(mask));
    bits = 32 - static_cast<unsigned>(__builtin_clz(mask >> shift));  // span, holes included
  }
  uint8_t Get(uint32_t pixel, uint8_t absent) const {
    if (!mask) return absent;
    uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    uint32_t out = 0;
    unsigned have = 0;
    // Appends the value until at least 8 bits are there, then drops the surplus: 6-bit 33 becomes
    // 2145 in 12 bits, and shifted right by 4 that is 134.
    for (; have < 8; have += bits) out = out << bits | v;
    return static_cast<uint8_t>(out >> (have - 8));
  }
};

struct BmpInfo {
  uint32_t headerSize = 0;
  int64_t width = 0;
  int64_t height = 0;  // rows, positive
  bool topDown = false;
  uint32_t bitCount = 0;
  uint32_t compression = kRgb;
  uint32_t masks[4] = {0, 0, 0, 0};  // R, G, B, A
  bool alpha = false;
  uint8_t palette[256][4] = {};  // B, G, R, A
  uint32_t paletteSize = 0;
  // Not beyond the end of the data once Parse has returned Ok, so subtracting it from the size
  // cannot wrap.
  size_t pixelOffset = 0;
};

// Works through header, bit masks and palette in file order while afterHeader moves past each
// part; where it ends, the pixels start if the file's own offset is unusable. ReadHeader and
// DecodePixels both begin here and so apply the same checks. The contents of info count only when
// the result is Ok.
DecodeStatus Parse(const uint8_t* data, size_t size, BmpInfo& info) {
  if (size < 18) return DecodeStatus::Corrupt;
  uint32_t headerSize = LoadLe32(data + 14);
  info.headerSize = headerSize;
  if (size < 14 + uint64_t{headerSize}) return DecodeStatus::Corrupt;
  const uint8_t* h = data + 14;
  size_t paletteEntry = 4;
  // The core header has unsigned 16-bit sizes, three-byte palette entries and no compression
  // field, so compression stays kRgb and the rows run bottom-up.
  if (headerSize == 12) {
    info.width = LoadLe16(h + 4);
    info.height = LoadLe16(h + 6);
    info.bitCount = LoadLe16(h + 10);
    paletteEntry = 3;
  } else {
    int32_t width = static_cast<int32_t>(LoadLe32(h + 4));
    int32_t height = static_cast<int32_t>(LoadLe32(h + 8));
    info.bitCount = LoadLe16(h + 14);
    if (headerSize >= 20) info.compression = LoadLe32(h + 16);
    info.width = width;
    info.topDown = height < 0;
    // Widened before the negation, since -2147483648 has no positive counterpart in 32 bits.
    info.height = height < 0 ? -int64_t{height} : height;
  }
  if (info.width <= 0 || info.height <= 0) return DecodeStatus::Corrupt;
  // OS/2 2.x headers reuse 3 and 4 for Huffman and RLE24, which are not read.
  if (headerSize == 64 && info.compression >= kBitFields) return DecodeStatus::Corrupt;

  size_t afterHeader = 14 + size_t{headerSize};
  uint32_t bpp = info.bitCount;
  switch (info.compression) {
    case kRgb:
      if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return DecodeStatus::Corrupt;
      break;
    case kRle8:
      if (bpp != 8 || info.topDown) return DecodeStatus::Corrupt;
      break;
    case kRle4:
      if (bpp != 4 || info.topDown) return DecodeStatus::Corrupt;
      break;
    case kBitFields:
    case kAlphaBitFields: {
      if (bpp != 16 && bpp != 32) return DecodeStatus::Corrupt;
      unsigned count = info.compression == kAlphaBitFields ? 4 : 3;
      const uint8_t* m = nullptr;
      // Headers of 56 bytes and more hold four masks themselves, at offset 40, so alpha is read
      // even for kBitFields. After a 40-byte header the masks follow it instead and move the start
      // of the pixels 12 or 16 bytes on.
      if (headerSize >= 56) {
        m = h + 40;
        count = 4;
      } else if (headerSize == 52) {
        // Room for three masks only: an alpha mask would have to follow.
        if (count == 4) return DecodeStatus::Corrupt;
        m = h + 40;
      } else if (headerSize == 40) {
        if (size < afterHeader + 4 * count) return DecodeStatus::Corrupt;
        m = data + afterHeader;
        afterHeader += 4 * count;
      } else {
        return DecodeStatus::Corrupt;
      }
      for (unsigned i = 0; i < count; ++i) info.masks[i] = LoadLe32(m + 4 * i);
      if (!info.masks[0] && !info.masks[1] && !info.masks[2]) return DecodeStatus::Corrupt;
      break;
    }
    default:
      return DecodeStatus::Corrupt;  // JPEG or PNG inside a BMP, Huffman: not read
  }
  if (info.compression == kRgb && bpp == 16) {
    info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F, info.masks[3] = 0;
  } else if (info.compression == kRgb && bpp >= 24) {
    // The fourth byte of a plain 32-bit pixel is padding.
    info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF, info.masks[3] = 0;
  }
  info.alpha = info.masks[3] != 0;

  if (bpp <= 8) {
    uint32_t used = headerSize >= 36 ? LoadLe32(h + 32) : 0;
    // A count of 0 means a full table, and one too large for the depth is taken the same way: at 4
    // bits both give 16.
    uint32_t count = (used == 0 || used > (1u << bpp)) ? (1u << bpp) : used;
    if (size < afterHeader + uint64_t{count} * paletteEntry) {
      // Some writers leave the unused tail of the table out; take what is there.
      uint64_t available = size > afterHeader ? (size - afterHeader) / paletteEntry : 0;
      // Only a file that left its count at 0 is treated this way: with 40 bytes left and four-byte
      // entries it gets 10 colours, and higher indices come out black. Where a nonzero count was
      // given, a table that does not fit is refused.
      if (used == 0 && available > 0) count = static_cast<uint32_t>(available);
      else return DecodeStatus::Corrupt;
    }
    info.paletteSize = count;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data + afterHeader + size_t{i} * paletteEntry;
      info.palette[i][0] = e[0], info.palette[i][1] = e[1], info.palette[i][2] = e[2], info.palette[i][3] = 0xFF;
    }
    afterHeader += size_t{count} * paletteEntry;
  }
  uint32_t offset = LoadLe32(data + 10);
  // An offset that points into the headers is ignored in favour of the first byte after the
  // tables.
  info.pixelOffset = (offset >= 14 + headerSize && offset <= size) ? offset : afterHeader;
  if (offset > size) return DecodeStatus::Corrupt;
  return DecodeStatus::Ok;
}

// This only names a format for the caller; the decoders write four bytes B, G, R, A per pixel
// whatever it says. GDI+ has no 2-bit format, so 2 bits are reported as 4. A 5-6-5 layout is
// recognised by its green mask alone.
int32_t ReportedFormat(const BmpInfo& info) {
  switch (info.bitCount) {
    case 1: return PixelFormat1bppIndexed;
    case 2:
    case 4: return PixelFormat4bppIndexed;
    case 8: return PixelFormat8bppIndexed;
    case 16:
      if (info.alpha) return PixelFormat16bppARGB1555;
      return info.masks[1] == 0x07E0 ? PixelFormat16bppRGB565 : PixelFormat16bppRGB555;
    case 24: return PixelFormat24bppRGB;
    default: return info.alpha ? PixelFormat32bppARGB : PixelFormat32bppRGB;
  }
}

void PutIndex(const BmpInfo& info, unsigned index, uint8_t* out) {
  if (index < info.paletteSize) {
    std::memcpy(out, info.palette[index], 4);
  } else {  // outside the table: black
    out[0] = out[1] = out[2] = 0;
    out[3] = 0xFF;
  }
}

DecodeStatus DecodeRows(const uint8_t* data, size_t size, const BmpInfo& info, uint8_t* bgra) {
  const uint64_t width = static_cast<uint64_t>(info.width), height = static_cast<uint64_t>(info.height);
  // Rows are padded to 4 bytes: width 5 at 24 bits is 120 bits, so stride is 16 and lastRow 15.
  const uint64_t stride = (width * info.bitCount + 31) / 32 * 4;
  const uint64_t lastRow = (width * info.bitCount + 7) / 8;  // the final row may lack its padding
  // With width below 2^31, height at most 2^31 and at most 32 bits per pixel, the sum fits in 64
  // bits. This one check covers the pixel reads of the whole loop.
  if (size - info.pixelOffset < stride * (height - 1) + lastRow) return DecodeStatus::Corrupt;
  Channel r(info.masks[0]), g(info.masks[1]), b(info.masks[2]), a(info.masks[3]);
  const unsigned bpp = info.bitCount;
  for (uint64_t row = 0; row < height; ++row) {
    const uint8_t* src = data + info.pixelOffset + row * stride;
    uint64_t y = info.topDown ? row : height - 1 - row;
    uint8_t* out = bgra + y * width * 4;
    for (uint64_t x = 0; x < width; ++x, out += 4) {
      if (bpp <= 8) {
        uint64_t bit = x * bpp;
        // The leftmost pixel sits in the highest bits: at 1 bit per pixel, pixel 10 is in byte 1,
        // shifted right by 8 - 1 - 2 = 5.
        unsigned index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        PutIndex(info, index, out);
        continue;
      }
      uint32_t pixel;
      if (bpp == 16) pixel = LoadLe16(src + 2 * x);
      else if (bpp == 24) pixel = uint32_t{src[3 * x]} | uint32_t{src[3 * x + 1]} << 8 | uint32_t{src[3 * x + 2]} << 16;
      else pixel = LoadLe32(src + 4 * x);
      out[0] = b.Get(pixel, 0);
      out[1] = g.Get(pixel, 0);
      out[2] = r.Get(pixel, 0);
      out[3] = a.Get(pixel, 0xFF);
    }
  }
  return DecodeStatus::Ok;
}

// Run-length data: pixels it skips stay transparent.
DecodeStatus DecodeRle(const uint8_t* data, size_t size, const BmpInfo& info, uint8_t* bgra) {
  const uint64_t width = static_cast<uint64_t>(info.width), height = static_cast<uint64_t>(info.height);
  std::memset(bgra, 0, width * height * 4);
  const bool four = info.compression == kRle4;
  const uint8_t* p = data + info.pixelOffset;
  const uint8_t* end = data + size;
  uint64_t x = 0, row = 0;  // row counts from the bottom
  auto put = [&](unsigned index) {
    // Runs and deltas may lead outside the bitmap; such pixels are dropped while x still advances,
    // so a long run does not wrap into the next row.
    if (x < width && row < height) PutIndex(info, index, bgra + ((height - 1 - row) * width + x) * 4);
    ++x;
  };
  while (row < height) {
    // Data that runs out before the end-of-bitmap code or the last row is refused, though bgra may
    // be partly filled by then.
    if (end - p < 2) return DecodeStatus::Corrupt;
    // A nonzero first byte repeats the second one that many times; a zero turns the second byte
    // into a command or a literal count.
    unsigned count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      // Four-bit runs alternate between the two halves of the byte, high half first: count 3 with
      // value 0x12 gives 1, 2, 1.
      for (unsigned i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (end - p < 2) return DecodeStatus::Corrupt;
      x += p[0];
      row += p[1];
      p += 2;
    } else {  // literal run of `value` pixels, padded to 16 bits
      size_t bytes = four ? (value + 1) / 2 : value;
      // Five 4-bit pixels take 3 bytes, padded to 4. At the very end of the data the padding byte
      // may be absent.
      size_t padded = (bytes + 1) & ~size_t{1};
      if (static_cast<size_t>(end - p) < bytes) return DecodeStatus::Corrupt;
      for (unsigned i = 0; i < value; ++i) put(four ? ((i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]);
      p += static_cast<size_t>(end - p) < padded ? bytes : padded;
    }
  }
  return DecodeStatus::Ok;
}

DecodeStatus ReadHeader(const uint8_t* data, size_t size, StillHeader& header) {
  BmpInfo parsed;
  BmpInfo* info = &parsed;
  DecodeStatus status = Parse(data, size, *info);
  if (status != DecodeStatus::Ok) return status;
  if (info->width > UINT32_MAX || info->height > UINT32_MAX) return DecodeStatus::OutOfMemory;
  const bool runLength = info->compression == kRle8 || info->compression == kRle4;
  if (runLength && !platform::CanvasFitsFile(static_cast<uint64_t>(info->width),
                                             static_cast<uint64_t>(info->height), size))
    return DecodeStatus::OutOfMemory;
  header.width = static_cast<uint32_t>(info->width);
  header.height = static_cast<uint32_t>(info->height);
  // Run-length bitmaps are reported with alpha because the pixels they skip stay transparent.
  header.pixelFormat = runLength ? PixelFormat32bppARGB : ReportedFormat(*info);
  return DecodeStatus::Ok;
}

// Nothing is kept from ReadHeader, so the file is parsed again. The output must hold width x
// height x 4 bytes for the dimensions in header; comparing them with the parsed ones keeps the
// decoders from writing for another size.
DecodeStatus DecodePixels(const uint8_t* data, size_t size, const StillHeader& header, uint8_t* bgra) {
  BmpInfo parsed;
  BmpInfo* info = &parsed;
  DecodeStatus status = Parse(data, size, *info);
  if (status != DecodeStatus::Ok) return status;
  if (static_cast<uint64_t>(info->width) != header.width || static_cast<uint64_t>(info->height) != header.height)
    return DecodeStatus::Corrupt;
  if (info->compression == kRle8 || info->compression == kRle4) return DecodeRle(data, size, *info, bgra);
  return DecodeRows(data, size, *info, bgra);
}

}  // namespace

// ReadHeader has to come first: DecodePixels compares against its result, and the size limit for
// run-length bitmaps is applied only there.
const StillCodec kBmpCodec = {ContainerFormat::Bmp, ReadHeader, DecodePixels};

}  // namespace gdiplus_codec::detail
