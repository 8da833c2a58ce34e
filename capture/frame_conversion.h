// Conversion of a mapped frame image into the output buffer: the crop at the
// source origin, the row copy between strides and the channel order of the
// output layout, in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "capture_platform.h"

namespace scrivel {

enum class SourceOrder { kBGRA, kRGBA };

// The source channel order of a texture format; none for formats that are not converted.
std::optional<SourceOrder> SourceOrderOf(DXGI_FORMAT format);

struct MappedImage {
  const uint8_t* base;
  size_t pitch;  // bytes from one row to the next
  int32_t width;
  int32_t height;
  SourceOrder order;
};

struct ConversionTarget {
  int32_t width;  // W, H: the output size
  int32_t height;
  int32_t outputFormat;
  int32_t originX;  // where in the source the output's first pixel is
  int32_t originY;
};

// Resizes `buffer` to H rows of the layout's stride (growing adds zeros) and
// converts the covered rectangle into it. Layout 0 also zeroes what the
// source does not cover; layouts 1 and 2 keep the bytes that were there.
// The caller has checked that the frame's size fits (LayoutOf).
void ConvertFrame(const MappedImage& source, const ConversionTarget& target, std::vector<uint8_t>& buffer);

// Whether the source covers the whole output, so that no byte of the buffer
// keeps an earlier frame's value.
bool SourceCoversOutput(const MappedImage& source, const ConversionTarget& target);

}  // namespace scrivel
