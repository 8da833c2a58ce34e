// The three output layouts and the sizes of a frame in them.
#pragma once

#include <cstdint>
#include <optional>

#include "capture_backend.h"

namespace scrivel {

enum OutputFormat : int32_t { kLayoutBGRA = 0, kLayoutRGBA = 1, kLayoutBGR = 2 };

inline bool IsOutputFormat(int32_t code) { return code == kLayoutBGRA || code == kLayoutRGBA || code == kLayoutBGR; }

inline int32_t BytesPerPixel(int32_t outputFormat) { return outputFormat == kLayoutBGR ? 3 : 4; }

// The frame pool format each layout is captured in.
inline PoolFormat PoolFormatFor(int32_t outputFormat) {
  return outputFormat == kLayoutRGBA ? PoolFormat::kR8G8B8A8 : PoolFormat::kB8G8R8A8;
}

struct FrameLayout {
  int32_t stride;
  int32_t size;
};

// Stride and size of a width x height frame, worked out in 64 bits; none when
// the frame would not fit the 32-bit sizes of the interface.
inline std::optional<FrameLayout> LayoutOf(int32_t width, int32_t height, int32_t outputFormat) {
  if (width < 0 || height < 0) return std::nullopt;
  int64_t stride = int64_t{width} * BytesPerPixel(outputFormat);
  int64_t size = stride * height;
  if (stride > INT32_MAX || size > INT32_MAX) return std::nullopt;
  return FrameLayout{static_cast<int32_t>(stride), static_cast<int32_t>(size)};
}

}  // namespace scrivel
