// A still image encoded the way cwebp does when the picture is worked on
// first (cropped, resized, its alpha dropped) or converted to YUV by the
// encoder itself (sharp YUV): the toolkit's encoder takes a bitmap as it is
// and converts a lossy one as it imports it.
#pragma once

#include <webp/encode.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/decoded_image.h"

namespace kcli {

struct PictureWork {
  std::optional<std::array<int, 4>> crop;    // X Y W H
  std::optional<std::array<int, 2>> resize;  // W H; 0 keeps the aspect ratio, both 0 the size
  bool noAlpha = false;
  // True when `config` or the work needs this path rather than the toolkit's encoder.
  bool Needed(const WebPConfig& config) const;
};

// Encodes the (locked) image; false with the reason in `why`.
bool EncodeWorkedPicture(DecodedImage& image, const PictureWork& work, const WebPConfig& config,
                         std::vector<uint8_t>& bytes, std::string& why);

}  // namespace kcli
