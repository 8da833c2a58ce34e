#include "still/color_count.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "frame/gdiplus_owners.h"
#include "gdiplus/gdiplus_flat.h"
#include "kernel/memory.h"
#include "kestrin_still.h"
#include "frame/non_copyable.h"

namespace kestrin {
namespace {

// The table as virtual pages: zero-filled by the system on first touch, so a
// count pays only for the pages its values reach, and all of it is returned
// at the end.
class ColorSeenTable : NonCopyable {
 public:
  explicit ColorSeenTable(size_t bytes)
      : flags_(static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))) {}
  ~ColorSeenTable() {
    if (flags_) VirtualFree(flags_, 0, MEM_RELEASE);
  }
  uint8_t* flags() const { return flags_; }

 private:
  uint8_t* flags_;
};

constexpr size_t kValues = size_t{1} << 32;

uint32_t CountWithBytes(const uint8_t* rows, uint32_t width, uint32_t height, int32_t stride) {
  ColorSeenTable table(kValues);
  uint8_t* seen = table.flags();
  if (!seen) return 0;
  uint32_t count = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = rows + static_cast<ptrdiff_t>(stride) * static_cast<ptrdiff_t>(y);
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v;
      std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
      if (!seen[v]) {
        seen[v] = 1;
        ++count;
      }
    }
  }
  return count;
}

uint32_t CountWithBits(const uint8_t* rows, uint32_t width, uint32_t height, int32_t stride) {
  ColorSeenTable table(kValues / 8);
  uint8_t* seen = table.flags();
  if (!seen) return 0;
  uint32_t count = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = rows + static_cast<ptrdiff_t>(stride) * static_cast<ptrdiff_t>(y);
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v;
      std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
      uint8_t& word = seen[v >> 3];
      uint8_t bit = static_cast<uint8_t>(1u << (v & 7));
      count += (word & bit) == 0;
      word |= bit;
    }
  }
  return count;
}

}  // namespace

uint32_t CountDistinctColors(const uint8_t* rows, uint32_t width, uint32_t height, int32_t stride,
                             ColorTableKind kind) {
  if (!rows || width == 0 || height == 0) return 0;
  return kind == ColorTableKind::BytePerValue ? CountWithBytes(rows, width, height, stride)
                                               : CountWithBits(rows, width, height, stride);
}

uint32_t CountBitmapColors(GpImage* image) {
  REAL width = 0, height = 0;
  if (!image || GdipGetImageDimension(image, &width, &height) != Ok) return 0;
  INT w = static_cast<INT>(std::lround(width)), h = static_cast<INT>(std::lround(height));
  if (w <= 0 || h <= 0) return 0;
  WholeBitmapLock lock(image, w, h, ImageLockModeRead);
  if (!lock.locked()) return 0;
  return CountDistinctColors(lock.rows(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), lock.stride(),
                             kColorTableKind);
}

}  // namespace kestrin

KESTRIN_API uint32_t BitmapCountColors(GpImage* image) { return kestrin::CountBitmapColors(image); }
