/*
 * Turns a mapped texture into tightly packed output rows on the CPU. ConvertFrame sizes the
 * buffer, asks CoveredBy how much of the output the source can fill, then walks those rows with a
 * copy, a red-blue swap or a packing to three bytes, chosen by layout and source order.
 * SourceCoversOutput applies the same CoveredBy rule, so a caller can learn beforehand whether
 * earlier bytes would survive. The functions keep no frame state and take no lock; the buffer
 * belongs to the caller.
 */
#include "frame_conversion.h"

#include <emmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cstring>

#include "frame_layout.h"

namespace scrivel {
namespace {

struct Covered {
  int64_t rows;     // R
  int64_t columns;  // C
};

// Works in 64 bits so the subtraction cannot overflow, and clamps to 0 when the origin lies past
// the source's edge. A source 1920 wide with originX 1800 and a target width of 300 gives 120
// columns. The origin must not be negative, since it is not clamped here.
Covered CoveredBy(const MappedImage& source, const ConversionTarget& target) {
  int64_t rows = std::min<int64_t>(target.height, int64_t{source.height} - target.originY);
  int64_t columns = std::min<int64_t>(target.width, int64_t{source.width} - target.originX);
  return {std::max<int64_t>(rows, 0), std::max<int64_t>(columns, 0)};
}

// Goes through memcpy because three-byte output puts pixels at addresses that are not multiples of
// 4.
inline uint32_t Load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Red and blue traded; green and alpha stay.
inline uint32_t SwapRedBlue(uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16); }

// Four pixels at a time in SSE2 (every x86-64 has it), the rest one by one.
void SwapRow(const uint8_t* from, uint8_t* to, int64_t pixels) {
  const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  int64_t i = 0;
  for (; i + 4 <= pixels; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i));
    // The pixel value 0x11223344 becomes 0x11443322: the mask keeps 0x11003300, and the shifts add
    // 0x22 and 0x440000.
    const __m128i swapped = _mm_or_si128(
        _mm_and_si128(v, greenAlpha),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low), _mm_slli_epi32(_mm_and_si128(v, low), 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i), swapped);
  }
  for (; i < pixels; ++i) Store(to + 4 * i, SwapRedBlue(Load(from + 4 * i)));
}

// Four-byte pixels to three bytes with byte shuffles: sixteen pixels (64
// bytes) become three full 16-byte stores; then groups of four, each store
// also writing 4 bytes that the next group overwrites, so that loop stops
// while a further group is left in the row.
__attribute__((target("ssse3"))) inline __m128i PackFour(const uint8_t* from, __m128i order) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), order);
}

template <bool kSwap>
__attribute__((target("ssse3"))) void PackRowShuffled(const uint8_t* from, uint8_t* to, int64_t pixels) {
  // An index of -1 makes the shuffle write zero, so the top four bytes of a packed group are clear
  // and can be ORed with its neighbour.
  const __m128i order = kSwap ? _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
                              : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  auto packed = [&](int64_t i) { return PackFour(from + 4 * i, order); };
  int64_t i = 0;
  for (; i + 16 <= pixels; i += 16, to += 48) {
    const __m128i a = packed(i), b = packed(i + 4), c = packed(i + 8), d = packed(i + 12);
    // Twelve bytes of a and the first 4 of b fill this store; the next takes b's other 8 and 8 of
    // c, the last c's final 4 and all 12 of d.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  // With 30 pixels, 16 go above, groups start at 16 and 20, and the last 6 go singly, so no store
  // passes the row's end.
  for (; i + 8 <= pixels; i += 4, to += 12) _mm_storeu_si128(reinterpret_cast<__m128i*>(to), packed(i));
  for (; i < pixels; ++i, to += 3) {
    const uint8_t* p = from + 4 * i;
    to[0] = p[kSwap ? 2 : 0];
    to[1] = p[1];
    to[2] = p[kSwap ? 0 : 2];
  }
}

// Four-byte pixels to their first three bytes, four pixels at a time.
template <bool kSwap>
void PackRow(const uint8_t* from, uint8_t* to, int64_t pixels) {
  auto pixel = [&](int64_t i) {
    uint32_t v = Load(from + 4 * i);
    return kSwap ? SwapRedBlue(v) : v;
  };
  int64_t i = 0;
  for (; i + 4 <= pixels; i += 4, to += 12) {
    uint32_t p0 = pixel(i), p1 = pixel(i + 1), p2 = pixel(i + 2), p3 = pixel(i + 3);
    // Little-endian words: the shift by 24 leaves just p1's first byte on top, and its other two
    // open the next word. The three stores write exactly 12 bytes.
    Store(to, (p0 & 0xFFFFFFu) | (p1 << 24));
    Store(to + 4, ((p1 >> 8) & 0xFFFFu) | (p2 << 16));
    Store(to + 8, ((p2 >> 16) & 0xFFu) | (p3 << 8));
  }
  for (; i < pixels; ++i, to += 3) {
    uint32_t v = pixel(i);
    to[0] = static_cast<uint8_t>(v);
    to[1] = static_cast<uint8_t>(v >> 8);
    to[2] = static_cast<uint8_t>(v >> 16);
  }
}

}  // namespace

std::optional<SourceOrder> SourceOrderOf(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
      return SourceOrder::kRGBA;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
      return SourceOrder::kBGRA;
    default:
      return std::nullopt;
  }
}

bool SourceCoversOutput(const MappedImage& source, const ConversionTarget& target) {
  Covered covered = CoveredBy(source, target);
  return covered.rows == target.height && covered.columns == target.width;
}

void ConvertFrame(const MappedImage& source, const ConversionTarget& target, std::vector<uint8_t>& buffer) {
  // Rows have no padding, unlike the source, whose pitch may exceed its width times 4.
  const size_t stride = static_cast<size_t>(target.width) * BytesPerPixel(target.outputFormat);
  const size_t height = static_cast<size_t>(target.height);
  buffer.resize(height * stride);
  const Covered covered = CoveredBy(source, target);
  auto sourceRow = [&](int64_t r) {
    // Widened to size_t before multiplying, so a large row offset does not overflow 32 bits.
    return source.base + static_cast<size_t>(target.originY + r) * source.pitch + size_t{4} * target.originX;
  };
  uint8_t* out = buffer.data();
  switch (target.outputFormat) {
    case kLayoutBGRA: {
      const size_t copied = static_cast<size_t>(covered.columns) * 4;
      for (int64_t r = 0; r < covered.rows; ++r) {
        uint8_t* row = out + static_cast<size_t>(r) * stride;
        std::memcpy(row, sourceRow(r), copied);
        // Clears the uncovered right end of the row; the length is 0 when the source spans the
        // full width.
        std::memset(row + copied, 0, stride - copied);
      }
      std::memset(out + static_cast<size_t>(covered.rows) * stride, 0,
                  (height - static_cast<size_t>(covered.rows)) * stride);
      break;
    }
    case kLayoutRGBA:
      for (int64_t r = 0; r < covered.rows; ++r) {
        uint8_t* row = out + static_cast<size_t>(r) * stride;
        if (source.order == SourceOrder::kBGRA)
          SwapRow(sourceRow(r), row, covered.columns);
        else
          std::memcpy(row, sourceRow(r), static_cast<size_t>(covered.columns) * 4);
      }
      break;
    case kLayoutBGR: {
      // SSSE3 is not part of baseline x86-64, so the processor is asked once and the plain version
      // stays as fallback.
      static const bool shuffles = __builtin_cpu_supports("ssse3");
      const bool swap = source.order == SourceOrder::kRGBA;
      auto pack = shuffles ? (swap ? PackRowShuffled<true> : PackRowShuffled<false>)
                           : (swap ? PackRow<true> : PackRow<false>);
      for (int64_t r = 0; r < covered.rows; ++r) pack(sourceRow(r), out + static_cast<size_t>(r) * stride, covered.columns);
      break;
    }
  }
}

}  // namespace scrivel
