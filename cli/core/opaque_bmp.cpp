/*
 * Turns a still WebP into a complete 24-bit BMP held in one allocation. The sizes are worked out
 * and checked first, then libwebp decodes into the space after the headers, and the row padding
 * and headers are filled in last. `file` gets its size and buffer before decoding, so its contents
 * count only when the result is true.
 */
#include "core/opaque_bmp.h"

#include <webp/decode.h>

#include <cstring>
#include <new>

#include "kernel/pixel_limits.h"

namespace kcli {
namespace {

constexpr size_t kHeaderBytes = 14 + 40;  // file header, BITMAPINFOHEADER

// Written byte by byte, low byte first, so the result does not depend on the machine's byte order
// or on alignment: 0x1234 becomes 34 12.
void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value);
  Put16(at + 2, value >> 16);
}

}  // namespace

bool DecodeToOpaqueBmp(const uint8_t* webp, size_t size, FileBytes& file) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(webp, size, &config.input) != VP8_STATUS_OK) return false;
  const int width = config.input.width, height = config.input.height;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  // BMP rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of pixels and a
  // stride of 16.
  const size_t stride = (rowBytes + 3) & ~size_t{3};
  const uint64_t imageBytes = uint64_t{stride} * static_cast<uint64_t>(height);
  // The toolkit's decoder refuses an image past the pixel limit; so does this.
  if (width < 1 || height < 1 || kHeaderBytes + imageBytes > UINT32_MAX || !platform::ImageWithinLimits(width, height))
    return false;
  file.size = kHeaderBytes + static_cast<size_t>(imageBytes);
  // Not zeroed: the decoder fills every row.
  file.data.reset(new (std::nothrow) uint8_t[file.size]);
  if (!file.data) return false;
  uint8_t* bytes = file.data.get();

  config.output.colorspace = MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = bytes + kHeaderBytes;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = static_cast<size_t>(imageBytes);
  config.options.flip = 1;  // the bottom row first, as BMP stores them
  if (WebPDecode(webp, size, &config) != VP8_STATUS_OK) return false;
  // The decoder writes pixels only and the buffer was not zeroed, so the padding of each row, up
  // to three bytes, is cleared here.
  for (int y = 0; y < height; ++y)
    std::memset(bytes + kHeaderBytes + static_cast<size_t>(y) * stride + rowBytes, 0, stride - rowBytes);

  // Header fields not set below rely on this zeroing.
  std::memset(bytes, 0, kHeaderBytes);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes + 2, static_cast<uint32_t>(file.size));
  // Where the pixels start: 54, right after both headers.
  Put32(bytes + 10, kHeaderBytes);
  Put32(bytes + 14, 40);
  Put32(bytes + 18, static_cast<uint32_t>(width));
  Put32(bytes + 22, static_cast<uint32_t>(height));  // positive: bottom-up
  Put16(bytes + 26, 1);                              // planes
  Put16(bytes + 28, 24);                             // bits a pixel, BI_RGB
  Put32(bytes + 34, static_cast<uint32_t>(imageBytes));
  Put32(bytes + 38, 2835);  // 72 dpi
  Put32(bytes + 42, 2835);
  return true;
}

}  // namespace kcli
