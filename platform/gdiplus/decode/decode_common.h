// Pieces the format decoders share: the size limit every frame is checked
// against before anything is allocated, the library's memory blocks (a block
// that cannot be had throws std::bad_alloc, as everywhere in this library;
// OutOfMemory statuses stand for sizes beyond the limit, for claims beyond
// what the file's size can describe, and for failures the C libraries
// report), and a still image that holds its decoded pixels only until they
// are first handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gdiplus/image_decoders.h"
#include "gdiplus/memory_block.h"
#include "kernel/pixel_limits.h"

namespace gdiplus_codec::detail {

// Largest B, G, R, A frame we agree to make: strides and offsets stay inside
// int32, the object layer's own limit.
constexpr uint64_t kMaxFrameBytes = (uint64_t{1} << 31) - 1;

// True when a width x height frame of 4-byte pixels stays within the limit,
// and within the pixels an image may have (kernel/pixel_limits.h).
inline bool FrameFits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxFrameBytes / 4 && height <= kMaxFrameBytes / 4 &&
         width * height <= kMaxFrameBytes / 4 && platform::ImageWithinLimits(width, height);
}

using Buffer = gdiplus_memory::MemoryBlock;
using gdiplus_memory::AllocateBlock;
using gdiplus_memory::AllocateZeroedBlock;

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
