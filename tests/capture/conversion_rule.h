// The conversion of a mapped frame into the output layouts, written out pixel
// by pixel, to hold the capture library's converter against (on Linux over
// memory, under Wine over Direct3D 11 textures).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame_conversion.h"
#include "frame_layout.h"

namespace scrivel {

// `previous` is the buffer before the frame: layouts 1 and 2 keep its bytes
// outside the covered rectangle (grown with zeros to the new size).
inline std::vector<uint8_t> ConvertByRule(const std::vector<uint8_t>& source, size_t pitch, int tw, int th,
                                          SourceOrder order, const ConversionTarget& t, std::vector<uint8_t> previous) {
  const int b = BytesPerPixel(t.outputFormat);
  const size_t stride = size_t(t.width) * b;
  previous.resize(stride * t.height, 0);
  const int rows = std::max(0, std::min(t.height, th - t.originY));
  const int columns = std::max(0, std::min(t.width, tw - t.originX));
  for (int r = 0; r < t.height; ++r)
    for (int c = 0; c < t.width; ++c) {
      uint8_t* out = previous.data() + r * stride + c * b;
      if (r >= rows || c >= columns) {
        if (t.outputFormat == kLayoutBGRA) std::fill(out, out + 4, 0);
        continue;
      }
      const uint8_t* in = source.data() + (t.originY + r) * pitch + (t.originX + c) * 4;
      const bool bgra = order == SourceOrder::kBGRA;
      switch (t.outputFormat) {
        case kLayoutBGRA:
          std::copy(in, in + 4, out);
          break;
        case kLayoutRGBA: {
          const int pick[4] = {bgra ? 2 : 0, 1, bgra ? 0 : 2, 3};
          for (int i = 0; i < 4; ++i) out[i] = in[pick[i]];
          break;
        }
        case kLayoutBGR: {
          const int pick[3] = {bgra ? 0 : 2, 1, bgra ? 2 : 0};
          for (int i = 0; i < 3; ++i) out[i] = in[pick[i]];
          break;
        }
      }
    }
  return previous;
}

}  // namespace scrivel
