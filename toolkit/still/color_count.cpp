#include "still/color_count.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/gdiplus_owners.h"
#include "frame/non_copyable.h"
#include "frame/try_allocate.h"
#include "gdiplus/gdiplus_flat.h"
#include "kestrin_still.h"

namespace kestrin {
namespace {

// The values a count has seen, in memory in proportion to them.
//
// First a bitset of every value in pages of 2^16 bits (8 KiB), one per value
// of the high 16 bits (alpha and red), made as values first fall into them:
// a photograph without transparency fills at most 256 pages, densely, at one
// look-up a pixel. Pages that stay sparse (colours spread over alpha and red,
// fewer than 512 values a page over 16 MiB of them) give way to a hash set,
// 4 to 8 bytes a value. A set that would pass its most slots gives way to the
// pages for good: by then there are values enough to fill them (512 MiB at
// most, for an image with nearly every value).
class SeenValues : NonCopyable {
 public:
  explicit SeenValues(size_t mostSlots) : mostSlots_(mostSlots) {
    if (!TryAllocate([&] { pages_.reset(new uint64_t*[kPages]()); })) Fail();
  }
  ~SeenValues() { ReleasePages(); }

  // True when `value` was not seen before. Sets failed() when memory for it
  // cannot be had; nothing is counted after that.
  bool Add(uint32_t value) {
    if (inPages_ && pages_) {
      if (uint64_t* page = pages_[value >> 16]) {
        uint64_t& word = page[(value & 0xFFFFu) >> 6];
        const uint64_t bit = uint64_t{1} << (value & 63);
        const bool added = (word & bit) == 0;
        word |= bit;
        count_ += added;
        return added;
      }
    }
    return AddSlowly(value);
  }
  bool failed() const { return failed_; }

 private:
  static constexpr size_t kPages = size_t{1} << 16;
  static constexpr size_t kWordsPerPage = (size_t{1} << 16) / 64;
  static constexpr size_t kSparsePages = 2048;  // 16 MiB
  static constexpr uint64_t kDenseValuesPerPage = 512;
  static constexpr size_t kFirstSlots = size_t{1} << 12;

  // A value of a page not made yet, or one for the set.
  [[gnu::noinline]] bool AddSlowly(uint32_t value) {
    if (failed_) return false;
    if (!inPages_) return AddToSet(value);
    uint64_t*& page = pages_[value >> 16];
    if (!TryAllocate([&] { page = new uint64_t[kWordsPerPage](); })) return Fail();
    ++pagesMade_;
    if (!settled_ && pagesMade_ > kSparsePages && count_ < pagesMade_ * kDenseValuesPerPage && MoveToSet())
      return AddToSet(value);
    return !failed_ && Add(value);
  }

  void ReleasePages() {
    if (!pages_) return;
    for (size_t key = 0; key < kPages; ++key) delete[] pages_[key];
    pages_.reset();
  }

  // True when the values are in the set now; false when the pages stay (the
  // set could not hold them, or memory ran out).
  bool MoveToSet() {
    size_t slots = std::min(kFirstSlots, mostSlots_);
    while (slots < mostSlots_ && slots < (count_ + 1) * 2) slots *= 2;
    if (slots < (count_ + 1) * 2) {
      settled_ = true;
      return false;
    }
    std::vector<uint32_t> set;
    if (!TryAllocate([&] { set.assign(slots, 0); })) {
      Fail();
      return false;
    }
    slots_.swap(set);
    for (size_t key = 0; key < kPages; ++key) {
      if (!pages_[key]) continue;
      for (size_t w = 0; w < kWordsPerPage; ++w)
        for (uint64_t bits = pages_[key][w]; bits; bits &= bits - 1)
          Insert(static_cast<uint32_t>(key << 16 | w << 6 | static_cast<unsigned>(__builtin_ctzll(bits))));
      delete[] pages_[key];
      pages_[key] = nullptr;
    }
    pagesMade_ = 0;
    inPages_ = false;
    return true;
  }

  bool AddToSet(uint32_t value) {
    if ((count_ + 1) * 2 > slots_.size() && !GrowSet()) return !failed_ && Add(value);
    if (!Insert(value)) return false;
    ++count_;
    return true;
  }

  static size_t Hash(uint32_t value) { return static_cast<size_t>((uint64_t{value} * 0x9E3779B97F4A7C15ull) >> 20); }

  // Into the set, which has room: true when it was not there. 0 is kept beside
  // the slots, whose 0 means empty.
  bool Insert(uint32_t value) {
    if (value == 0) {
      const bool added = !zeroSeen_;
      zeroSeen_ = true;
      return added;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(value) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == value) return false;
      if (slots_[i] == 0) {
        slots_[i] = value;
        return true;
      }
    }
  }

  // False when the set moved to the pages instead, or memory ran out.
  bool GrowSet() {
    const size_t slots = slots_.size() * 2;
    if (slots > mostSlots_) {
      MoveToPages();
      return false;
    }
    std::vector<uint32_t> grown;
    if (!TryAllocate([&] { grown.assign(slots, 0); })) {
      Fail();
      return false;
    }
    grown.swap(slots_);
    for (uint32_t value : grown)
      if (value != 0) Insert(value);
    return true;
  }

  void MoveToPages() {
    settled_ = true;
    inPages_ = true;
    std::vector<uint32_t> set;
    set.swap(slots_);
    count_ = 0;  // counted again as they go in
    if (zeroSeen_) Add(0);
    for (uint32_t value : set)
      if (value != 0 && !Add(value) && failed_) return;
  }

  bool Fail() {
    failed_ = true;
    return false;
  }

  const size_t mostSlots_;
  uint64_t count_ = 0;
  bool failed_ = false;
  bool inPages_ = true;
  bool settled_ = false;  // the pages hold every value for the rest of the count
  std::unique_ptr<uint64_t*[]> pages_;  // kPages pages, null until a value falls into one
  size_t pagesMade_ = 0;
  std::vector<uint32_t> slots_;
  bool zeroSeen_ = false;
};

}  // namespace

uint32_t CountDistinctColors(const uint8_t* rows, uint32_t width, uint32_t height, int32_t stride,
                             size_t setSlots) {
  if (!rows || width == 0 || height == 0) return 0;
  SeenValues seen(setSlots);
  uint32_t count = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = rows + static_cast<ptrdiff_t>(stride) * static_cast<ptrdiff_t>(y);
    uint32_t previous = 0;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v;
      std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
      // Neighbours are often alike: a run costs one look-up.
      if (x > 0 && v == previous) continue;
      previous = v;
      count += seen.Add(v);
    }
    if (seen.failed()) return 0;
  }
  return count;
}

uint32_t CountBitmapColors(GpImage* image) {
  REAL width = 0, height = 0;
  if (!image || GdipGetImageDimension(image, &width, &height) != Ok) return 0;
  INT w = static_cast<INT>(std::lround(width)), h = static_cast<INT>(std::lround(height));
  if (w <= 0 || h <= 0) return 0;
  WholeBitmapLock lock(image, w, h, ImageLockModeRead);
  if (!lock.locked()) return 0;
  return CountDistinctColors(lock.rows(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), lock.stride());
}

}  // namespace kestrin

KESTRIN_API uint32_t BitmapCountColors(GpImage* image) { return kestrin::CountBitmapColors(image); }
