/*
 * Estimates the quality setting of a lossy WebP by finding the quantizer in its VP8 frame header
 * and mapping it to a quality scale. EstimateQualityFromBytes turns away other kinds of image,
 * locates the start code and places a HeaderBitReader just behind the size bytes.
 * ReadGoverningQuantizer then has to consume every field in bitstream order, skipped ones
 * included, because the reader only moves forward.
 */
#include "still/quality_estimate.h"

#include <cmath>
#include <cstring>

#include <webp/decode.h>

#include "frame/file_io.h"
#include "frame/result_code.h"
#include "kernel/byte_order.h"
#include "kestrin_still.h"
#include "still/feature_query.h"

namespace kestrin {

uint32_t HeaderBitReader::ReadHeaderBits(unsigned n) {
  // kInvalid is tested first because adding to it would wrap: kInvalid + 7 is 6, which would look
  // like a valid position. A read ending exactly on the last bit is accepted.
  if (position_ == kInvalid || position_ + n > 8 * static_cast<uint64_t>(count_)) {
    position_ = kInvalid;
    return 0;
  }
  uint32_t value = 0;
  for (unsigned i = 0; i < n; ++i, ++position_) {
    // Position 10 is in byte 1 under mask 0x80 >> 2 = 0x20.
    unsigned bit = (bytes_[position_ / 8] & (0x80u >> (position_ % 8))) != 0;
    value = (value << 1) | bit;
  }
  return value;
}

uint32_t HeaderBitReader::SkipFlaggedBits(unsigned n) {
  return ReadHeaderBits(1) ? ReadHeaderBits(n) : 0;
}

bool ReadGoverningQuantizer(HeaderBitReader& reader, int32_t* quantizer) {
  bool haveSegmentQuantizer = false;
  int32_t segmentQuantizer = 0;

  reader.ReadHeaderBits(2);  // colour space, clamping type
  if (reader.ReadHeaderBits(1)) {  // segmentation enabled
    // Kept for later: the probabilities this flag announces come after the segment data.
    uint32_t updateMap = reader.ReadHeaderBits(1);
    if (reader.ReadHeaderBits(1)) {  // segment data updated
      uint32_t absoluteValues = reader.ReadHeaderBits(1);
      int32_t values[4];
      for (int32_t& value : values) {
        value = 0;
        // A clear flag means 0; otherwise seven magnitude bits and a sign bit follow, so 1 0001010
        // 1 gives -10.
        if (reader.ReadHeaderBits(1)) {
          value = static_cast<int32_t>(reader.ReadHeaderBits(7));
          if (reader.ReadHeaderBits(1)) value = -value;
        }
      }
      // Values that are not absolute are read only to advance the position, and the base index is
      // used.
      if (absoluteValues) {
        haveSegmentQuantizer = true;
        segmentQuantizer = values[0];
      }
      for (int i = 0; i < 4; ++i) reader.SkipFlaggedBits(7);  // loop-filter levels
    }
    if (updateMap) {
      for (int i = 0; i < 3; ++i) reader.SkipFlaggedBits(8);  // segment probabilities
    }
  }
  reader.ReadHeaderBits(10);  // filter type, level, sharpness
  // The second flag is read only when the first is set, so the short circuit keeps the position
  // right.
  if (reader.ReadHeaderBits(1) && reader.ReadHeaderBits(1)) {  // deltas enabled and updated
    for (int i = 0; i < 8; ++i) reader.SkipFlaggedBits(7);
  }
  reader.ReadHeaderBits(2);  // partitions
  int32_t base = static_cast<int32_t>(reader.ReadHeaderBits(7));
  for (int i = 0; i < 5; ++i) reader.SkipFlaggedBits(5);  // quantizer deltas

  // One check covers all the reads above, as an invalid position persists; *quantizer is not
  // written on failure.
  if (!reader.valid()) return false;
  *quantizer = haveSegmentQuantizer ? segmentQuantizer : base;
  return true;
}

int32_t QualityFromQuantizer(int32_t quantizer) {
  // Integer division drops the fraction. Quantizer 27 gives 10000 / 127 = 78, which the curve
  // below lowers to 75. The curve meets the straight line at 80, so there is no jump.
  int32_t estimate = (127 - quantizer) * 100 / 127;
  if (estimate < 80) {
    double scaled = std::pow(estimate / 80.0, 2.6315789473684212) * 80.0;
    estimate = static_cast<int32_t>(std::nearbyint(scaled));  // default rounding: ties to even
  }
  return estimate;
}

namespace {

// Where the start-code search begins: the payload of the "VP8 " chunk when the
// RIFF chunk list leads to one, so that bytes of earlier chunks (ICC profile,
// ALPH data) cannot pass for a start code; else the first byte.
size_t StartCodeSearchOffset(const uint8_t* bytes, size_t count) {
  if (count < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WEBP", 4) != 0) return 0;
  size_t offset = 12;
  while (count - offset >= 8) {
    uint64_t payloadSize = platform::LoadLe32(bytes + offset + 4);
    if (std::memcmp(bytes + offset, "VP8 ", 4) == 0) return offset + 8;
    // Chunks are padded to even length: at offset 12, a payload of 5 leads to 12 + 8 + 5 + 1 = 26.
    // Stopping when next exceeds count keeps the loop's unsigned subtraction from wrapping.
    uint64_t next = offset + 8 + payloadSize + (payloadSize & 1);
    if (next > count) break;
    offset = static_cast<size_t>(next);
  }
  return 0;
}

}  // namespace

int32_t EstimateQualityFromBytes(const uint8_t* bytes, size_t count) {
  // WebPBitstreamFeatures.format: 0 mixed or undefined, 1 lossy, 2 lossless.
  constexpr int kMixedFormat = 0, kLosslessFormat = 2;
  WebPBitstreamFeatures features;
  if (QueryWebPFeatures(bytes, count, &features) != VP8_STATUS_OK) return Code(QualityResult::NotWebP);
  if (features.format == kLosslessFormat) return Code(QualityResult::Lossless);
  if (features.has_animation || features.format == kMixedFormat) return Code(QualityResult::AnimatedOrMixed);

  uint64_t signature = 0;
  size_t end = count;  // index of the start code's last byte
  for (size_t i = StartCodeSearchOffset(bytes, count); i < count; ++i) {
    // The newest byte enters at bits 40-47 and older ones move down, so after 9D 01 2A the top
    // three bytes read 0x2A019D.
    signature = (signature >> 8) | (static_cast<uint64_t>(bytes[i]) << 40);
    if ((signature >> 24) == 0x2A019D) {
      end = i;
      break;
    }
  }
  if (end == count) return Code(QualityResult::NoStartCode);
  // Four size bytes follow the start code. With end at 25 they occupy bytes 26-29, and the header
  // starts at byte 30, bit 240.
  if (count < end + 5) return Code(QualityResult::EndsInSizeBytes);

  HeaderBitReader reader(bytes, count, static_cast<uint64_t>(end + 5) * 8);
  int32_t quantizer = 0;
  if (!ReadGoverningQuantizer(reader, &quantizer)) return Code(QualityResult::HeaderCutShort);
  return QualityFromQuantizer(quantizer);
}

}  // namespace kestrin

KESTRIN_API int32_t WebP_GetImageQuality(const WCHAR* fileName) {
  using namespace kestrin;
  if (!fileName || !FileExists(fileName)) return Code(QualityResult::NoFile);
  FileBytes file;
  // A file that exists but yields no bytes is reported as NotWebP, not NoFile.
  if (file.Load(fileName) <= 0) return Code(QualityResult::NotWebP);
  return EstimateQualityFromBytes(file.bytes, static_cast<size_t>(file.size));
}
