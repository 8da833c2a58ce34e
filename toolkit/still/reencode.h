// Re-encoding and rescaling of still WebP images.
#pragma once

#include <cstddef>
#include <cstdint>

#include <webp/encode.h>

namespace kestrin {

// Everything the encoder has written so far, in one block that grows by exactly
// each chunk. Released with std::free by its owner.
struct AppendBuffer {
  uint8_t* bytes;
  int32_t size;
};

// libwebp writer: appends to the AppendBuffer at picture->custom_ptr. 1, or 0
// when the block cannot grow (the encode then fails).
int AppendWriter(const uint8_t* data, size_t count, const WebPPicture* picture);

}  // namespace kestrin
