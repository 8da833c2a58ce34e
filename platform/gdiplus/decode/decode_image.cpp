// Format detection from the leading bytes, and the still-image object the
// single-frame decoders share.
#include <cstring>

#include "decode_common.h"
#include "kernel/byte_order.h"

namespace gdiplus_codec {
namespace detail {

Buffer CopyBytes(const uint8_t* data, size_t size) {
  Buffer copy = AllocateBlock(size);
  std::memcpy(copy.get(), data, size);
  return copy;
}

namespace {

// Decoded pixels are kept from the check at load time until the first render,
// which takes them (the block itself, or a copy when the caller has its own
// room); later renders decode the kept bytes again. The image never
// holds a second copy of the pixels beside its owner's for long.
class StillImage final : public DecodedImage {
 public:
  StillImage(const StillCodec& codec, const StillHeader& header, Buffer bytes, size_t size, Buffer pixels)
      : codec_(codec), header_(header), bytes_(std::move(bytes)), size_(size), pixels_(std::move(pixels)) {}

  ContainerFormat format() const override { return codec_.format; }
  uint32_t frameCount() const override { return 1; }
  bool framesAreTime() const override { return false; }
  uint32_t width(uint32_t) const override { return header_.width; }
  uint32_t height(uint32_t) const override { return header_.height; }
  int32_t pixelFormat(uint32_t) const override { return header_.pixelFormat; }
  const std::vector<PropertyValue>& properties() const override { return properties_; }

  DecodeStatus RenderFrame(uint32_t index, uint8_t* bgra) override {
    if (index != 0 || !bgra) return DecodeStatus::Corrupt;
    if (pixels_) {
      std::memcpy(bgra, pixels_.get(), size_t{header_.width} * header_.height * 4);
      pixels_.reset();
      return DecodeStatus::Ok;
    }
    return codec_.decodePixels(bytes_.get(), size_, header_, bgra);
  }

  Buffer TakeRenderedFrame(uint32_t index) override { return index == 0 ? std::move(pixels_) : Buffer(); }

 private:
  const StillCodec& codec_;
  StillHeader header_;
  Buffer bytes_;
  size_t size_;
  Buffer pixels_;
  std::vector<PropertyValue> properties_;
};

}  // namespace

DecodeStatus DecodeStill(const StillCodec& codec, const uint8_t* data, size_t size,
                         std::unique_ptr<DecodedImage>& out) {
  StillHeader header;
  DecodeStatus status = codec.readHeader(data, size, header);
  if (status != DecodeStatus::Ok) return status;
  if (!FrameFits(header.width, header.height)) return DecodeStatus::OutOfMemory;
  Buffer pixels = AllocateBlock(uint64_t{header.width} * header.height * 4);
  Buffer bytes = CopyBytes(data, size);
  status = codec.decodePixels(data, size, header, pixels.get());
  if (status != DecodeStatus::Ok) return status;
  out = std::make_unique<StillImage>(codec, header, std::move(bytes), size, std::move(pixels));
  return DecodeStatus::Ok;
}

}  // namespace detail

namespace {

bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

// "BM" alone starts plenty of text files; a bitmap also names a header size
// one of its header versions has.
bool LooksLikeBmp(const uint8_t* data, size_t size) {
  if (!StartsWith(data, size, "BM", 2)) return false;
  if (size < 18) return true;  // too short to tell: the BMP decoder calls it truncated
  uint32_t headerSize = platform::LoadLe32(data + 14);
  return headerSize == 12 || headerSize == 16 || headerSize == 40 || headerSize == 52 || headerSize == 56 ||
         headerSize == 64 || headerSize == 108 || headerSize == 124;
}

}  // namespace

bool IsGifSignature(const uint8_t* data, size_t size) {
  return StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6);
}

DecodeStatus DecodeImage(const uint8_t* data, size_t size, std::unique_ptr<DecodedImage>& out) {
  out.reset();
  if (!data || size == 0) return DecodeStatus::UnknownFormat;
  if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return detail::DecodeStill(detail::kPngCodec, data, size, out);
  if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) return detail::DecodeStill(detail::kJpegCodec, data, size, out);
  if (IsGifSignature(data, size)) return detail::DecodeGif(data, size, out);
  if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4) ||
      StartsWith(data, size, "II+\0", 4) || StartsWith(data, size, "MM\0+", 4))
    return detail::DecodeTiff(data, size, out);
  if (LooksLikeBmp(data, size)) return detail::DecodeStill(detail::kBmpCodec, data, size, out);
  return DecodeStatus::UnknownFormat;
}

}  // namespace gdiplus_codec
