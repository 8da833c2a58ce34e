/*
 * Checks the estimate of a lossy WebP file's encoding quality, which is derived from the quantizer
 * in the VP8 frame header. Some tests write a header bit by bit and lay it over a really encoded
 * file, so the quantizer is known exactly. Others compare with what webpinfo reports for cwebp's
 * output. The rest feed cut, damaged, animated or misleading files and expect a fixed code or at
 * least a plausible one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kestrin_still.h"
#include "still/quality_estimate.h"
#include "still_fixtures.h"
#include "test_support.h"

namespace {

using namespace kestrin;

using kestrin_test::TempDir;
using still_test::Rgba;

// Bits most significant first, as a VP8 frame header lays them out.
class BitWriter {
 public:
  // Appends the low n bits of value, highest first, and starts a new zero byte whenever the last
  // one is full. Put(5, 3) on an empty writer gives 101 at the top of the first byte, 0xA0; the
  // next bit lands at 0x10.
  void Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
      ++bits_;
    }
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  // Counts bits, not bytes; modulo 8 it gives the next free position in the last byte.
  size_t bits_ = 0;
};

// `absolute` decides whether firstQuantizer replaces the base index or is a delta to it. The other
// two fields count only when `enabled` is set.
struct SegmentSetup {
  bool enabled = false;
  bool absolute = false;
  int firstQuantizer = 0;  // signed
};

// A frame header up to and past the quantizer fields.
std::vector<uint8_t> FrameHeader(int baseQuantizer, SegmentSetup segments = {}) {
  // The order and width of the fields below are the format itself: one bit too many or too few
  // shifts everything after it, the base quantizer included.
  BitWriter w;
  w.Put(0, 2);  // colour space, clamping
  w.Put(segments.enabled, 1);
  if (segments.enabled) {
    w.Put(1, 1);  // update map
    w.Put(1, 1);  // update data
    w.Put(segments.absolute, 1);
    int q = segments.firstQuantizer;
    w.Put(1, 1);
    // Stored as 7 bits of magnitude and then a sign bit, not as two's complement: -10 is written
    // as 10 followed by 1.
    w.Put(static_cast<uint32_t>(q < 0 ? -q : q), 7);
    w.Put(q < 0, 1);
    // A 0 flag means that no value follows, so the other three segments take one bit each.
    for (int i = 0; i < 3; ++i) w.Put(0, 1);
    w.Put(1, 1);  // one loop-filter level present: 6 bits and a sign
    w.Put(0x55, 7);
    for (int i = 0; i < 3; ++i) w.Put(0, 1);
    for (int i = 0; i < 3; ++i) {  // segment probabilities
      w.Put(1, 1);
      w.Put(0xA5, 8);
    }
  }
  w.Put(0x2AA, 10);  // filter type, level, sharpness
  w.Put(1, 1);       // deltas enabled
  w.Put(1, 1);       // and updated
  // Odd entries carry a value and even ones only a 0 flag, so a reader has to follow the flags;
  // skipping a fixed number of bits would miss the quantizer.
  for (int i = 0; i < 8; ++i) {
    w.Put(i % 2, 1);
    if (i % 2) w.Put(0x33, 7);
  }
  // Two bits for the number of token partitions, directly before the base quantizer.
  w.Put(0, 2);
  w.Put(static_cast<uint32_t>(baseQuantizer), 7);
  // Five flags for the optional quantizer deltas, all absent.
  for (int i = 0; i < 5; ++i) w.Put(0, 1);
  std::vector<uint8_t> bytes = w.bytes();
  bytes.resize(bytes.size() + 8, 0);  // the rest of the partition
  return bytes;
}

// A real lossy file whose frame header (after the size bytes) is replaced.
std::vector<uint8_t> WithFrameHeader(std::vector<uint8_t> file, const std::vector<uint8_t>& header) {
  // Starts after the 12-byte RIFF header and overwrites in place, so the file length and the chunk
  // sizes stay right. The offset of 7 skips the three start code bytes and the four bytes of width
  // and height.
  for (size_t i = 12; i + 3 <= file.size(); ++i) {
    if (file[i] == 0x9D && file[i + 1] == 0x01 && file[i + 2] == 0x2A) {
      size_t start = i + 7;
      EXPECT_LE(start + header.size(), file.size());
      std::memcpy(&file[start], header.data(), header.size());
      return file;
    }
  }
  ADD_FAILURE() << "no start code";
  return file;
}

// Returns the index of the start code's last byte, not one past it, and 0 when there is no start
// code.
size_t StartCodeEnd(const std::vector<uint8_t>& file) {
  for (size_t i = 12; i + 3 <= file.size(); ++i)
    if (file[i] == 0x9D && file[i + 1] == 0x01 && file[i + 2] == 0x2A) return i + 2;
  return 0;
}

int32_t QualityOfBytes(const TempDir& dir, const std::vector<uint8_t>& bytes) {
  auto* quality = KESTRIN_EXPORT(WebP_GetImageQuality);
  kestrin_test::WriteBytes(dir.File("q.webp"), bytes);
  // -100 stands for a missing export and matches none of the codes the tests expect.
  return quality ? quality(dir.WideFile("q.webp").c_str()) : -100;
}

// The bytes are 1010 0101 0000 1111. Starting at bit 4, eight bits read 0101 0000, or 0x50, and
// the next four read 1111. A read that does not fit returns 0 and makes the reader invalid from
// then on, even for a later read that would have fitted.
TEST(HeaderBitReader, ReadsMostSignificantFirstAndNeverPastTheEnd) {
  const uint8_t bytes[] = {0xA5, 0x0F};
  HeaderBitReader reader(bytes, sizeof bytes, 4);
  EXPECT_EQ(reader.ReadHeaderBits(8), 0x50u);
  EXPECT_EQ(reader.ReadHeaderBits(4), 0xFu);
  EXPECT_TRUE(reader.valid());
  EXPECT_EQ(reader.ReadHeaderBits(1), 0u);  // one past the last bit
  EXPECT_FALSE(reader.valid());
  EXPECT_EQ(reader.position(), HeaderBitReader::kInvalid);

  HeaderBitReader stays(bytes, sizeof bytes, 12);
  EXPECT_EQ(stays.ReadHeaderBits(5), 0u);  // 12 + 5 > 16: invalid for good
  EXPECT_EQ(stays.ReadHeaderBits(1), 0u);
  EXPECT_FALSE(stays.valid());
  HeaderBitReader flagged(bytes, sizeof bytes, 0);
  EXPECT_EQ(flagged.SkipFlaggedBits(3), 0x2u);  // flag 1, then 010
  EXPECT_EQ(flagged.SkipFlaggedBits(3), 0u);    // flag 0, nothing more read
  EXPECT_EQ(flagged.position(), 5u);
}

class QualityEstimate : public kestrin_test::ToolkitSuite {};

// Both the base index and the first segment's value are varied to show which one governs. An
// absolute segment value of 10 wins over base 60 and gives 92, while the same 10 as a delta is
// ignored and gives 26. A negative absolute value goes beyond the 100 of quantizer 0.
TEST_F(QualityEstimate, MapsTheGoverningQuantizer) {
  std::vector<uint8_t> lossy = still_test::EncodeLossy(still_test::PhotoLike(64, 48), 60);
  ASSERT_FALSE(lossy.empty());
  TempDir dir;
  struct Case {
    const char* what;
    int base;
    SegmentSetup segments;
    int32_t expected;
  } cases[] = {
      {"base 0", 0, {}, 100},
      {"base 127", 127, {}, 0},
      {"base 26 (79 below 80)", 26, {}, 77},
      {"base 25 (80 kept)", 25, {}, 80},
      {"absolute first segment 10 over base 60", 60, {true, true, 10}, 92},
      {"segment deltas leave base 60", 60, {true, false, 10}, 26},
      {"negative absolute segment", 60, {true, true, -10}, 107},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QualityOfBytes(dir, WithFrameHeader(lossy, FrameHeader(c.base, c.segments))), c.expected) << c.what;
  }
}

TEST_F(QualityEstimate, HeaderCutShortIsRefused) {
  std::vector<uint8_t> lossy = still_test::EncodeLossy(still_test::PhotoLike(64, 48), 60);
  size_t end = StartCodeEnd(lossy);
  ASSERT_GT(end, 0u);
  TempDir dir;
  // Ends right after the four size bytes, then a few bytes into the header.
  for (size_t extra : {0u, 1u, 3u}) {
    // `end` is the last byte of the start code, so end + 5 bytes keep that code and the four size
    // bytes; `extra` then adds 0, 1 or 3 header bytes.
    std::vector<uint8_t> cut(lossy.begin(), lossy.begin() + static_cast<ptrdiff_t>(end + 5 + extra));
    EXPECT_EQ(EstimateQualityFromBytes(cut.data(), cut.size()), -6) << extra;
    EXPECT_EQ(QualityOfBytes(dir, cut), -6) << extra;
  }
}

// The quantizer libwebp's own inspector reports: the first segment's when
// segment data is absolute, else the base index.
int OracleQuantizer(const std::string& path) {
  std::string command = "webpinfo -bitstream_info '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1000;
  char line[512];
  bool segments = false, update = false, absolute = false;
  // Stays negative if webpinfo prints no quantizer, which the caller's ASSERT_GE turns into a
  // failure.
  int first = -1000, base = -1000;
  while (std::fgets(line, sizeof line, pipe)) {
    int v = 0;
    if (std::sscanf(line, " Use segment: %d", &v) == 1) segments = v == 1;
    if (std::sscanf(line, " Update data: %d", &v) == 1) update = v == 1;
    if (std::sscanf(line, " Absolute delta: %d", &v) == 1) absolute = v == 1;
    // The line can list one value per segment; the pattern stops after the first, which is the one
    // wanted.
    if (std::sscanf(line, " Quantizer: %d", &v) == 1) first = v;
    if (std::sscanf(line, " Base Q: %d", &v) == 1) base = v;
  }
  pclose(pipe);
  return segments && update && absolute ? first : base;
}

// Writes a PAM file, a text header followed by the raw RGBA bytes, so cwebp gets colour and alpha
// without another encoder.
void WritePam(const std::string& path, const Rgba& image) {
  std::string header = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
                       "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), image.bytes.begin(), image.bytes.end());
  kestrin_test::WriteBytes(path, bytes);
}

// The expected value goes through QualityFromQuantizer too, so this test shows that the right
// quantizer is found in real headers; the mapping itself is pinned by the table of fixed values
// above.
TEST_F(QualityEstimate, AgreesWithTheEncoderOnRealFiles) {
  KESTRIN_REQUIRE_PROGRAM("cwebp");
  KESTRIN_REQUIRE_PROGRAM("webpinfo");
  auto* quality = KESTRIN_EXPORT(WebP_GetImageQuality);
  ASSERT_NE(quality, nullptr);
  TempDir dir;
  WritePam(dir.File("opaque.pam"), still_test::PhotoLike(160, 120, 3));
  WritePam(dir.File("alpha.pam"), still_test::PhotoLike(160, 120, 4, true));
  struct Case {
    const char* source;
    const char* options;
  } cases[] = {
      {"opaque.pam", "-q 75"},               // four segments, absolute quantizers
      {"opaque.pam", "-q 75 -segments 1"},   // no segmentation
      {"opaque.pam", "-q 20 -sns 0 -f 0"},
      {"opaque.pam", "-q 95 -sharpness 7 -strong"},
      {"alpha.pam", "-q 50"},                // VP8X and ALPH before the VP8 chunk
      {"alpha.pam", "-q 85 -alpha_q 30 -segments 2"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string out = dir.File("c" + std::to_string(n++) + ".webp");
    ASSERT_TRUE(kestrin_test::Run(std::string("cwebp -quiet ") + c.options + " '" + dir.File(c.source) + "' -o '" +
                                  out + "'"));
    int q = OracleQuantizer(out);
    ASSERT_GE(q, 0) << c.options;
    EXPECT_EQ(quality(kestrin_test::Wide(out).c_str()), QualityFromQuantizer(q)) << c.source << " " << c.options;
  }
  ASSERT_TRUE(kestrin_test::Run("cwebp -quiet -lossless '" + dir.File("alpha.pam") + "' -o '" +
                                dir.File("lossless.webp") + "'"));
  // A lossless file has no quantizer and gets 101, outside the 0 to 100 scale.
  EXPECT_EQ(quality(dir.WideFile("lossless.webp").c_str()), 101);
}

// A file that cannot be opened gives -1, while one that opens but is empty or not WebP gives -2.
TEST_F(QualityEstimate, RefusesWhatIsNotOneLossyFrame) {
  auto* quality = KESTRIN_EXPORT(WebP_GetImageQuality);
  ASSERT_NE(quality, nullptr);
  TempDir dir;
  EXPECT_EQ(quality(dir.WideFile("missing.webp").c_str()), -1);
  kestrin_test::WriteBytes(dir.File("empty.webp"), {});
  EXPECT_EQ(quality(dir.WideFile("empty.webp").c_str()), -2);
  // A PNG signature and header: not WebP.
  kestrin_test::WriteBytes(dir.File("x.png"), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H',
                                               'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0});
  EXPECT_EQ(quality(dir.WideFile("x.png").c_str()), -2);
}

TEST_F(QualityEstimate, AnimatedFileIsRefused) {
  KESTRIN_REQUIRE_SHARED(animated, "webp/anim_lossy_dispose_bg.webp");
  auto* quality = KESTRIN_EXPORT(WebP_GetImageQuality);
  ASSERT_NE(quality, nullptr);
  EXPECT_EQ(quality(kestrin_test::Wide(animated).c_str()), -3);
}

// Builds an extended file whose alpha chunk comes before the real frame and holds a decoy. A
// search for the start code alone would stop at the decoy, so the estimate has to equal that of
// the plain file.
TEST_F(QualityEstimate, StartCodeBytesInAlphaDataAreNotTakenForTheFrame) {
  Rgba image = still_test::PhotoLike(16, 16, 9);
  std::vector<uint8_t> lossy = still_test::EncodeLossy(image, 40);
  ASSERT_GE(lossy.size(), 20u);
  ASSERT_EQ(std::memcmp(&lossy[12], "VP8 ", 4), 0);
  std::vector<uint8_t> vp8Chunk(lossy.begin() + 12, lossy.end());

  // Uncompressed alpha whose bytes spell a start code, sizes and a header of
  // quantizer 0 (which would read as 100).
  std::vector<uint8_t> alpha(1 + 16 * 16, 0xFF);
  alpha[0] = 0;  // no compression, no filter
  const std::vector<uint8_t> fake = {0x9D, 0x01, 0x2A, 0x10, 0x00, 0x10, 0x00};
  std::copy(fake.begin(), fake.end(), alpha.begin() + 20);
  // These zeros follow the decoy's size bytes, where the frame header would be.
  std::fill(alpha.begin() + 27, alpha.begin() + 40, 0x00);

  auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
  put32(file, 10);
  // The sides are stored minus one in three bytes each, so 15 means 16.
  file.insert(file.end(), {0x10, 0, 0, 0, 15, 0, 0, 15, 0, 0});  // alpha flag, 16 x 16
  file.insert(file.end(), {'A', 'L', 'P', 'H'});
  put32(file, static_cast<uint32_t>(alpha.size()));
  file.insert(file.end(), alpha.begin(), alpha.end());
  // RIFF chunks start at even offsets. The alpha payload is 257 bytes, so one padding byte follows
  // that its chunk size does not count.
  if (alpha.size() % 2) file.push_back(0);
  file.insert(file.end(), vp8Chunk.begin(), vp8Chunk.end());
  // The RIFF size leaves out the first eight bytes, the tag and the size field itself, and is
  // known only once the file is complete.
  uint32_t riffSize = static_cast<uint32_t>(file.size() - 8);
  std::memcpy(&file[4], &riffSize, 4);

  int32_t plain = EstimateQualityFromBytes(lossy.data(), lossy.size());
  ASSERT_GE(plain, 0);
  // If the real frame also gave 100, taking the decoy would go unnoticed.
  ASSERT_NE(plain, 100);
  EXPECT_EQ(EstimateQualityFromBytes(file.data(), file.size()), plain);
}

}  // namespace

namespace {

// Every cut and a spread of corrupted header bytes, each in a block of exactly
// its own size, so that AddressSanitizer sees any read past the end.
TEST_F(QualityEstimate, DamagedFilesGiveCodesNotCrashes) {
  std::vector<uint8_t> lossy = still_test::EncodeLossy(still_test::PhotoLike(24, 24, 11, true), 55);
  ASSERT_FALSE(lossy.empty());
  // -1 is not accepted, because it reports a file that cannot be opened and these calls work on
  // bytes in memory.
  auto plausible = [](int32_t r) { return (r >= -6 && r <= -2) || (r >= 0 && r <= 107) || r == 101; };
  for (size_t n = 0; n <= lossy.size(); ++n) {
    std::vector<uint8_t> cut(lossy.begin(), lossy.begin() + static_cast<ptrdiff_t>(n));
    cut.shrink_to_fit();
    int32_t r = EstimateQualityFromBytes(cut.data(), cut.size());
    EXPECT_TRUE(plausible(r)) << n << " bytes gave " << r;
  }
  // The fixed seed makes each round repeatable, so a reported round number is enough to find the
  // failing input again.
  uint32_t state = 99;
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> damaged = lossy;
    for (int k = 0; k < 3; ++k) {
      state = state * 1664525u + 1013904223u;
      // Flips bits within the first 64 bytes, where the container and frame headers lie.
      damaged[(state >> 8) % std::min<size_t>(damaged.size(), 64)] ^= static_cast<uint8_t>(state >> 24);
    }
    state = state * 1664525u + 1013904223u;
    // The new length lies between 12 and the full size: the remainder runs from 0 to size - 12, so
    // the RIFF header's length is always kept.
    damaged.resize(12 + (state >> 8) % (damaged.size() - 11));
    // Shrinking with resize keeps the old allocation, and a read past the new end could stay
    // inside it.
    damaged.shrink_to_fit();
    int32_t r = EstimateQualityFromBytes(damaged.data(), damaged.size());
    EXPECT_TRUE(plausible(r)) << "round " << round << " gave " << r;
  }
}

}  // namespace
