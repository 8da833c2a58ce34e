// Counting the distinct 32-bit values of B, G, R, A rows.
#pragma once

#include <cstdint>

struct GpImage;

namespace kestrin {

// How the table of seen values keeps one flag per possible 32-bit value.
enum class ColorTableKind { BytePerValue, BitPerValue };

// Distinct 32-bit pixel values (alpha included) with a zero-filled table of
// 2^32 flags obtained for this count and given back at its end: one lookup per
// pixel. 0 when the table cannot be obtained (any image has at least one value).
uint32_t CountDistinctColors(const uint8_t* rows, uint32_t width, uint32_t height, int32_t stride,
                             ColorTableKind kind);

// The kind BitmapCountColors uses.
constexpr ColorTableKind kColorTableKind = ColorTableKind::BitPerValue;

// BitmapCountColors' work on a GDI+ image in the caller's session.
uint32_t CountBitmapColors(GpImage* image);

}  // namespace kestrin
