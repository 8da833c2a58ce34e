// A still WebP without alpha as a 24-bit BMP file, decoded by libwebp
// straight into the file's rows: the toolkit's decoder hands out a 32-bit
// bitmap, which the GDI+ layer's BMP encoder then makes 24-bit again, a
// third more memory to fill and one more pass over every pixel. The bytes
// are those that encoder writes for an opaque bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kcli {

struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// False when the WebP does not decode, has more pixels than the limit in
// force (kernel/pixel_limits.h), or would not fit in memory or in a BMP's
// 32-bit sizes.
bool DecodeToOpaqueBmp(const uint8_t* webp, size_t size, FileBytes& file);

}  // namespace kcli
