#include "recording/changed_area.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kestrin {
namespace {

constexpr size_t kWord = sizeof(uint64_t);

uint64_t Load(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, kWord);
  return word;
}

// The first byte from `from` on (below `to`) where the rows differ; `to` when none.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t from, size_t to) {
  size_t i = from;
  // Four words at a time: the loop the compiler can widen.
  for (; i + 4 * kWord <= to; i += 4 * kWord) {
    const uint64_t any = (Load(a + i) ^ Load(b + i)) | (Load(a + i + kWord) ^ Load(b + i + kWord)) |
                         (Load(a + i + 2 * kWord) ^ Load(b + i + 2 * kWord)) |
                         (Load(a + i + 3 * kWord) ^ Load(b + i + 3 * kWord));
    if (any) break;
  }
  for (; i + kWord <= to; i += kWord) {
    const uint64_t x = Load(a + i) ^ Load(b + i);
    if (x) return i + static_cast<size_t>(__builtin_ctzll(x)) / 8;  // little-endian: the lowest byte comes first
  }
  for (; i < to; ++i)
    if (a[i] != b[i]) return i;
  return to;
}

// One past the last byte below `to` (at `from` or after) where the rows differ; `from` when none.
size_t LastDifference(const uint8_t* a, const uint8_t* b, size_t from, size_t to) {
  size_t i = to;
  for (; i >= from + 4 * kWord; i -= 4 * kWord) {
    const size_t s = i - 4 * kWord;
    const uint64_t any = (Load(a + s) ^ Load(b + s)) | (Load(a + s + kWord) ^ Load(b + s + kWord)) |
                         (Load(a + s + 2 * kWord) ^ Load(b + s + 2 * kWord)) |
                         (Load(a + s + 3 * kWord) ^ Load(b + s + 3 * kWord));
    if (any) break;
  }
  for (; i >= from + kWord; i -= kWord) {
    const uint64_t x = Load(a + i - kWord) ^ Load(b + i - kWord);
    if (x) return i - static_cast<size_t>(__builtin_clzll(x)) / 8;
  }
  for (; i > from; --i)
    if (a[i - 1] != b[i - 1]) return i;
  return from;
}

}  // namespace

PixelArea ChangedArea(const uint8_t* before, const uint8_t* after, int width, int rows, int stride,
                      int bytesPerPixel) {
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  const auto row = [&](const uint8_t* frame, int y) { return frame + static_cast<ptrdiff_t>(y) * stride; };
  int top = 0;
  while (top < rows && std::memcmp(row(before, top), row(after, top), rowBytes) == 0) ++top;
  if (top == rows) return {};
  int bottom = rows - 1;
  while (bottom > top && std::memcmp(row(before, bottom), row(after, bottom), rowBytes) == 0) --bottom;
  // Columns in bytes: [left, right) holds every difference found so far.
  size_t left = rowBytes, right = 0;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* a = row(before, y);
    const uint8_t* b = row(after, y);
    if (left > 0) left = std::min(left, FirstDifference(a, b, 0, left));
    if (right < rowBytes) right = std::max(right, LastDifference(a, b, std::max(right, left), rowBytes));
    if (left == 0 && right == rowBytes) break;
  }
  if (right <= left) right = left + 1;  // rows that differ only within the known columns
  const int x0 = static_cast<int>(left / static_cast<size_t>(bytesPerPixel));
  const int x1 = static_cast<int>((right + static_cast<size_t>(bytesPerPixel) - 1) / static_cast<size_t>(bytesPerPixel));
  return {x0, top, x1 - x0, bottom - top + 1};
}

PixelArea EvenAligned(PixelArea area, int width, int height) {
  if (area.empty()) return area;
  const int x = area.x & ~1, y = area.y & ~1;
  return {x, y, std::min(area.x + area.width, width) - x, std::min(area.y + area.height, height) - y};
}

}  // namespace kestrin
