// What the image-file decoders hand to the GDI+ object layer (private to
// platform_gdiplus). A decoder recognises its format from the bytes alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gdiplus/memory_block.h"

namespace gdiplus_codec {

enum class ContainerFormat { Bmp, Png, Jpeg, Gif, Tiff };

enum class DecodeStatus {
  Ok,
  UnknownFormat,  // no decoder recognises the bytes
  Corrupt,        // recognised, but truncated or malformed
  OutOfMemory,    // the pixels cannot be allocated, are more than the file's size can
                  // describe (kernel/work_budget.h), or more than an image may have
                  // (kernel/pixel_limits.h); checked before allocating
};

struct PropertyValue {
  uint32_t id;    // e.g. 0x5100 frame delays, 0x5101 loop count
  uint16_t type;  // PropertyTagType* value
  std::vector<uint8_t> value;  // the item's bytes, as GdipGetPropertyItem returns them
};

// A decoded file. Frames are rendered on demand, so a long animation does not
// hold every composed frame at once; rendering frames in increasing order is
// the fast path.
class DecodedImage {
 public:
  virtual ~DecodedImage() = default;
  virtual ContainerFormat format() const = 0;
  virtual uint32_t frameCount() const = 0;  // at least 1
  // GIF frames are the "time" dimension; TIFF pages (and every other format's
  // single frame) the "page" dimension.
  virtual bool framesAreTime() const = 0;
  virtual uint32_t width(uint32_t frame) const = 0;
  virtual uint32_t height(uint32_t frame) const = 0;
  // The pixel format GDI+ would report for this frame (a PixelFormat value:
  // e.g. PixelFormat24bppRGB for JPEG, PixelFormat32bppARGB for PNG with alpha,
  // PixelFormat8bppIndexed for GIF).
  virtual int32_t pixelFormat(uint32_t frame) const = 0;
  // Writes frame `index` as width*height pixels of B, G, R, A bytes (straight
  // alpha), rows of width*4 bytes, into `bgra`.
  virtual DecodeStatus RenderFrame(uint32_t index, uint8_t* bgra) = 0;
  // Frame `index` when the decoder holds it rendered already, in the layout
  // RenderFrame writes, handed over whole so that it is not copied; empty when
  // it holds none (RenderFrame then makes the frame).
  virtual gdiplus_memory::MemoryBlock TakeRenderedFrame(uint32_t) { return {}; }
  virtual const std::vector<PropertyValue>& properties() const = 0;
};

// Recognises and decodes the header (and whatever is needed to know the frame
// count and sizes). The bytes are copied if the decoder needs them later.
DecodeStatus DecodeImage(const uint8_t* data, size_t size, std::unique_ptr<DecodedImage>& out);

// Whether the leading bytes are a GIF's.
bool IsGifSignature(const uint8_t* data, size_t size);
// A GIF of `size` bytes read from the open file `fd` as its frames are drawn;
// the descriptor is the decoder's from the call on (closed with the image,
// or at once when it fails).
DecodeStatus DecodeGifFile(int fd, uint64_t size, std::unique_ptr<DecodedImage>& out);

}  // namespace gdiplus_codec
