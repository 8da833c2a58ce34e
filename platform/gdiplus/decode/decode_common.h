// Pieces the format decoders share: the size limit every frame is checked
// against before anything is allocated, malloc-backed pixel buffers (a failed
// allocation is a status, never an exception), and a still image that holds
// its decoded pixels only until they are first handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gdiplus/image_decoders.h"

namespace gdiplus_codec::detail {

// Largest B, G, R, A frame we agree to make: strides and offsets stay inside
// int32, the object layer's own limit.
constexpr uint64_t kMaxFrameBytes = (uint64_t{1} << 31) - 1;

// True when a width x height frame of 4-byte pixels stays within the limit.
inline bool FrameFits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxFrameBytes / 4 && height <= kMaxFrameBytes / 4 &&
         width * height <= kMaxFrameBytes / 4;
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t[], FreeDeleter>;

// malloc of `bytes` (null on failure or zero).
inline Buffer AllocateBuffer(uint64_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX) return Buffer();
  return Buffer(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes))));
}

// A copy of the input, kept by decoders that read it again later.
Buffer CopyBytes(const uint8_t* data, size_t size);

struct StillHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t pixelFormat = 0;
};

// The two steps of a single-frame format: read the header, then decode the
// pixels (header read again) into width*height*4 bytes of B, G, R, A.
struct StillCodec {
  ContainerFormat format;
  DecodeStatus (*readHeader)(const uint8_t* data, size_t size, StillHeader& header);
  DecodeStatus (*decodePixels)(const uint8_t* data, size_t size, const StillHeader& header, uint8_t* bgra);
};

// Reads the header, checks the size, decodes the pixels once (so a broken
// file fails here, not later) and makes the image.
DecodeStatus DecodeStill(const StillCodec& codec, const uint8_t* data, size_t size,
                         std::unique_ptr<DecodedImage>& out);

extern const StillCodec kPngCodec;
extern const StillCodec kJpegCodec;
extern const StillCodec kBmpCodec;
DecodeStatus DecodeGif(const uint8_t* data, size_t size, std::unique_ptr<DecodedImage>& out);
DecodeStatus DecodeTiff(const uint8_t* data, size_t size, std::unique_ptr<DecodedImage>& out);

}  // namespace gdiplus_codec::detail
