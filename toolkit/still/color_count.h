// Counting the distinct 32-bit values of B, G, R, A rows.
#pragma once

#include <cstddef>
#include <cstdint>

struct GpImage;

namespace kestrin {

// The hash set of the values seen stays within this many slots (4 bytes each)
// before the count takes its bitset for good.
inline constexpr size_t kColorSetSlots = size_t{1} << 24;

// Distinct 32-bit pixel values (alpha included). The values seen are kept in
// memory in proportion to them: a bitset in pages made as values fall into
// them while they fill the pages densely (a photograph without transparency:
// 2 MiB at most), a hash set of 4 to 8 bytes a value where they are spread,
// and the pages again once the set would pass `setSlots` (a power of two):
// 512 MiB at most, for an image with nearly every value. A count so fits a
// small address space. 0 when its memory cannot be had (any image has at
// least one value).
uint32_t CountDistinctColors(const uint8_t* rows, uint32_t width, uint32_t height, int32_t stride,
                             size_t setSlots = kColorSetSlots);

// BitmapCountColors' work on a GDI+ image in the caller's session.
uint32_t CountBitmapColors(GpImage* image);

}  // namespace kestrin
