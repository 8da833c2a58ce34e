// Small owners of what the toolkit's libwebp work holds, so every way out of
// an export releases it. None can be copied.
#pragma once

#include <cstdint>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

namespace kestrin {

// A picture record, released with WebPPictureFree when the owner goes (a
// zeroed or initialised picture that holds nothing releases nothing).
struct PictureOwner {
  WebPPicture picture{};
  PictureOwner() = default;
  ~PictureOwner() { WebPPictureFree(&picture); }
  PictureOwner(const PictureOwner&) = delete;
  PictureOwner& operator=(const PictureOwner&) = delete;
};

// libwebp's memory writer, initialised, cleared when the owner goes unless
// its bytes were handed on.
struct MemoryWriterOwner {
  WebPMemoryWriter writer{};
  MemoryWriterOwner() { WebPMemoryWriterInit(&writer); }
  ~MemoryWriterOwner() { WebPMemoryWriterClear(&writer); }
  MemoryWriterOwner(const MemoryWriterOwner&) = delete;
  MemoryWriterOwner& operator=(const MemoryWriterOwner&) = delete;
  // Hands the bytes on (they are released with WebPFree); the writer is left empty.
  uint8_t* Release() {
    uint8_t* bytes = writer.mem;
    WebPMemoryWriterInit(&writer);
    return bytes;
  }
};

// Bytes libwebp allocated (decoded pixels, encoded files), released with WebPFree.
struct WebPBytes {
  uint8_t* bytes = nullptr;
  WebPBytes() = default;
  explicit WebPBytes(uint8_t* allocated) : bytes(allocated) {}
  ~WebPBytes() { WebPFree(bytes); }
  WebPBytes(const WebPBytes&) = delete;
  WebPBytes& operator=(const WebPBytes&) = delete;
  void Release() {
    WebPFree(bytes);
    bytes = nullptr;
  }
};

// An animation decoder, deleted when the owner goes.
class AnimDecoderOwner {
 public:
  AnimDecoderOwner() = default;
  ~AnimDecoderOwner() { WebPAnimDecoderDelete(decoder_); }
  AnimDecoderOwner(const AnimDecoderOwner&) = delete;
  AnimDecoderOwner& operator=(const AnimDecoderOwner&) = delete;
  // A decoder of `data` (null options: RGBA, no worker threads); false when
  // libwebp makes none. `data` must outlive the decoder.
  bool Open(const WebPData& data, const WebPAnimDecoderOptions* options = nullptr) {
    WebPAnimDecoderDelete(decoder_);
    decoder_ = WebPAnimDecoderNew(&data, options);
    return decoder_ != nullptr;
  }
  WebPAnimDecoder* get() const { return decoder_; }

 private:
  WebPAnimDecoder* decoder_ = nullptr;
};

}  // namespace kestrin
