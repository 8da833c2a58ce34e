// Estimating the encoder quality of a lossy WebP file from its VP8 frame header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrin {

// Reads bits most significant first, counted from the first byte of `bytes`.
// A read that would pass the end invalidates the position for good; every
// read from then on gives 0.
class HeaderBitReader {
 public:
  static constexpr uint64_t kInvalid = ~uint64_t{0};

  HeaderBitReader(const uint8_t* bytes, size_t count, uint64_t bitPosition)
      : bytes_(bytes), count_(count), position_(bitPosition) {}

  uint32_t ReadHeaderBits(unsigned n);
  // One flag bit; when set, n more bits are read and returned, else 0.
  uint32_t SkipFlaggedBits(unsigned n);
  bool valid() const { return position_ != kInvalid; }
  uint64_t position() const { return position_; }

 private:
  const uint8_t* bytes_;
  size_t count_;
  uint64_t position_;
};

// The quantizer index that governs a VP8 key frame whose frame header starts at
// `bitPosition`: the first segment's absolute quantizer when the header sets
// one, else the base index. false when the header ends before the quantizers.
bool ReadGoverningQuantizer(HeaderBitReader& reader, int32_t* quantizer);

// Quantizer index (signed, at most 127) to the 0-100 quality scale.
int32_t QualityFromQuantizer(int32_t quantizer);

// WebP_GetImageQuality's answers besides an estimate of 0-100 (or more for a
// negative segment quantizer).
enum class QualityResult : int32_t {
  Lossless = 101, NoFile = -1, NotWebP = -2, AnimatedOrMixed = -3, NoStartCode = -4, EndsInSizeBytes = -5,
  HeaderCutShort = -6,
};

// The estimate on a whole file held in memory: 0-100 or more, or a
// QualityResult (NoFile aside).
int32_t EstimateQualityFromBytes(const uint8_t* bytes, size_t count);

}  // namespace kestrin
