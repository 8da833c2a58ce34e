/*
 * Exercises the exported WebP re-encode and scale functions on files in a temporary directory, and
 * calls the append callback directly. A typical test looks up its export, writes an input made by
 * the still fixtures, calls the function with UTF-16 paths, then reads the output back through
 * libwebp to compare sides or pixels. Success is 1 and failures are negative codes, so the failure
 * tests also pin the order in which configuration, input and output are checked. Nothing is shared
 * between tests: each one makes its own inputs and its own configuration.
 */
#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "frame/webp_picture_loader.h"
#include "kestrin_still.h"
#include "still/reencode.h"
#include "still_fixtures.h"
#include "test_support.h"

namespace {

using namespace kestrin;

using kestrin_test::TempDir;


// The sides start at -1, which no real picture has, so a default Size stands for a file that could
// not be read.
struct Size {
  int width = -1;
  int height = -1;
};

// Only the header is parsed, so a match proves the stored sides and not that the frame decodes.
// Empty bytes or a rejected header give a fresh -1 x -1, whatever WebPGetInfo may have written
// before failing.
Size WebPSizeOf(const std::string& path) {
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
  Size size;
  if (bytes.empty() || !WebPGetInfo(bytes.data(), bytes.size(), &size.width, &size.height)) return {};
  return size;
}

// WebPConfigInit fills in libwebp's defaults, which are lossy at quality 75; a test that needs
// something else changes single fields afterwards.
WebPConfig DefaultConfig() {
  WebPConfig config;
  WebPConfigInit(&config);
  return config;
}

TEST(AppendWriter, AppendsEachChunkAndRefusesToOutgrowItsCount) {
  // With no storage yet, the first append has to allocate. The writer reaches the buffer through
  // custom_ptr, the way it does when libwebp's encoder calls it.
  AppendBuffer buffer{nullptr, 0};
  WebPPicture picture{};
  picture.custom_ptr = &buffer;
  const uint8_t first[] = {1, 2, 3}, second[] = {4, 5};
  ASSERT_EQ(AppendWriter(first, sizeof first, &picture), 1);
  ASSERT_EQ(AppendWriter(second, sizeof second, &picture), 1);
  ASSERT_EQ(buffer.size, 5);
  EXPECT_EQ(std::vector<uint8_t>(buffer.bytes, buffer.bytes + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  AppendBuffer full{buffer.bytes, INT32_MAX - 1};  // claims nearly 2 GiB: must not be grown
  picture.custom_ptr = &full;
  // Two bytes is the smallest chunk that passes the limit: INT32_MAX - 1 + 2 is one more than an
  // int32_t can hold. A refusal returns 0, which tells libwebp to stop, and must leave the count
  // untouched.
  EXPECT_EQ(AppendWriter(first, 2, &picture), 0);
  EXPECT_EQ(full.size, INT32_MAX - 1);
  // The second buffer borrowed the same block, so it is released once, through the first. Using
  // free here requires the writer to allocate with malloc or realloc.
  std::free(buffer.bytes);
}

class ReencodeWebPImage : public kestrin_test::ToolkitSuite {};

// A single zero side turns resizing off; it is not worked out from the proportions. For the
// 200x100 source, 320x0 keeps 200x100, where proportional scaling would give 320x160.
TEST_F(ReencodeWebPImage, NewSizeAppliesOnlyWhenBothSidesAreGiven) {
  auto* reencode = KESTRIN_EXPORT(WebP_ReencodeWebPImage);
  ASSERT_NE(reencode, nullptr);
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.webp"), still_test::EncodeLossless(still_test::PhotoLike(200, 100)));
  WebPConfig config = DefaultConfig();
  struct Case {
    uint16_t width, height;
    Size expected;
  } cases[] = {{0, 0, {200, 100}}, {320, 0, {200, 100}}, {0, 240, {200, 100}}, {320, 240, {320, 240}}};
  for (const Case& c : cases) {
    // The cases share one output path, so a call must replace the file left by the case before it.
    // The last case expects a different size and would catch a stale file.
    std::string out = dir.File("out.webp");
    ASSERT_EQ(reencode(dir.WideFile("in.webp").c_str(), kestrin_test::Wide(out).c_str(), &config, nullptr, 0,
                       c.width, c.height),
              1);
    Size size = WebPSizeOf(out);
    EXPECT_EQ(size.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST_F(ReencodeWebPImage, OutputNameAndInputBytes) {
  auto* reencode = KESTRIN_EXPORT(WebP_ReencodeWebPImage);
  ASSERT_NE(reencode, nullptr);
  TempDir dir;
  std::vector<uint8_t> source = still_test::EncodeLossy(still_test::PhotoLike(64, 40), 80);
  kestrin_test::WriteBytes(dir.File("pic.webp"), source);
  WebPConfig config = DefaultConfig();

  // No output name: the input's whole name with .webp added.
  ASSERT_EQ(reencode(dir.WideFile("pic.webp").c_str(), nullptr, &config, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(WebPSizeOf(dir.File("pic.webp.webp")).width, 64);
  // The suffix is added, not swapped for the extension: replacing it would turn pic.webp into
  // itself and overwrite the input.
  EXPECT_EQ(kestrin_test::ReadBytes(dir.File("pic.webp")), source);

  // Bytes win over the file name, and stay the caller's, unchanged.
  std::vector<uint8_t> bytes = still_test::EncodeLossless(still_test::PhotoLike(30, 20));
  const std::vector<uint8_t> copy = bytes;
  ASSERT_EQ(reencode(dir.WideFile("pic.webp").c_str(), dir.WideFile("from_bytes.webp").c_str(), &config,
                     bytes.data(), static_cast<int64_t>(bytes.size()), 0, 0),
            1);
  EXPECT_EQ(bytes, copy);
  // The bytes hold a 30x20 picture and the named file a 64x40 one, so the width tells which input
  // was encoded.
  EXPECT_EQ(WebPSizeOf(dir.File("from_bytes.webp")).width, 30);

  // Bytes with no input name and no output name: nowhere to write.
  EXPECT_EQ(reencode(nullptr, nullptr, &config, bytes.data(), static_cast<int64_t>(bytes.size()), 0, 0), -11);
  // An output that cannot be created gives the same code as having no output name at all.
  EXPECT_EQ(reencode(dir.WideFile("pic.webp").c_str(), dir.WideFile("no/such/dir/x.webp").c_str(), &config,
                     nullptr, 0, 0, 0),
            -11);
  EXPECT_EQ(bytes, copy);
}

TEST_F(ReencodeWebPImage, DerivedOutputNameKeepsTheWholeInputName) {
  auto* reencode = KESTRIN_EXPORT(WebP_ReencodeWebPImage);
  ASSERT_NE(reencode, nullptr);
  TempDir dir;
  // An input of 257 units: with ".webp" the name is 262 units, past the
  // platform's 260-unit buffers; a cut would name "<input>.w".
  std::string input = dir.File("");
  // The subtraction is unsigned, so the directory path must be shorter than 257 characters. It
  // must also take at least 7 of the final 262, because the last component, with its suffix, has
  // to fit the usual 255-byte limit on a file name.
  input += std::string(257 - input.size(), 'n');
  ASSERT_EQ(input.size(), 257u);
  kestrin_test::WriteBytes(input, still_test::EncodeLossless(still_test::PhotoLike(8, 8)));
  WebPConfig config = DefaultConfig();
  ASSERT_EQ(reencode(kestrin_test::Wide(input).c_str(), nullptr, &config, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(WebPSizeOf(input + ".webp").width, 8);
  // A 260-unit buffer holds 259 units and a terminator, which leaves room for 257 + 2 and so for
  // just the first two characters of the suffix.
  EXPECT_FALSE(kestrin_test::PathExists(input + ".w"));
}

TEST_F(ReencodeWebPImage, FailureCodes) {
  auto* reencode = KESTRIN_EXPORT(WebP_ReencodeWebPImage);
  ASSERT_NE(reencode, nullptr);
  TempDir dir;
  std::vector<uint8_t> lossy = still_test::EncodeLossy(still_test::PhotoLike(64, 64), 70);
  kestrin_test::WriteBytes(dir.File("ok.webp"), lossy);
  kestrin_test::WriteBytes(dir.File("empty.webp"), {});
  kestrin_test::WriteText(dir.File("x.png"), "\x89PNG\r\n\x1a\n not really a picture");
  // Header intact, frame data cut: the features read, the decode fails.
  kestrin_test::WriteBytes(dir.File("cut.webp"), std::vector<uint8_t>(lossy.begin(), lossy.begin() + 60));
  // The calls below share this output name, so the one check at the end covers them all.
  const std::u16string out = dir.WideFile("out.webp");
  WebPConfig config = DefaultConfig();
  WebPConfig invalid = DefaultConfig();
  // libwebp accepts qualities from 0 to 100, so this one field makes the whole configuration
  // invalid.
  invalid.quality = 150;

  // The configuration is checked before the input is looked at.
  EXPECT_EQ(reencode(dir.WideFile("missing.webp").c_str(), out.c_str(), &invalid, nullptr, 0, 0, 0), -1);
  // The input is a good file here, so the code can come only from the null configuration.
  EXPECT_EQ(reencode(dir.WideFile("ok.webp").c_str(), out.c_str(), nullptr, nullptr, 0, 0, 0), -1);
  // The next codes follow the input's progress: not found, found but empty, then read but not
  // WebP.
  EXPECT_EQ(reencode(dir.WideFile("missing.webp").c_str(), out.c_str(), &config, nullptr, 0, 0, 0), -2);
  EXPECT_EQ(reencode(dir.WideFile("empty.webp").c_str(), out.c_str(), &config, nullptr, 0, 0, 0), -3);
  EXPECT_EQ(reencode(dir.WideFile("x.png").c_str(), out.c_str(), &config, nullptr, 0, 0, 0), -4);
  // The pointer leads to a complete picture, so the failure comes from the size alone.
  EXPECT_EQ(reencode(nullptr, out.c_str(), &config, lossy.data(), -5, 0, 0), -4);  // a negative size holds nothing
  EXPECT_EQ(reencode(dir.WideFile("cut.webp").c_str(), out.c_str(), &config, nullptr, 0, 0, 0), -6);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("out.webp")));
}

// The same animation goes in once by name and once as bytes, because the refusal must not depend
// on how the data arrives.
TEST_F(ReencodeWebPImage, AnimationIsRefused) {
  KESTRIN_REQUIRE_SHARED(animated, "webp/anim_lossless_random_3f.webp");
  auto* reencode = KESTRIN_EXPORT(WebP_ReencodeWebPImage);
  ASSERT_NE(reencode, nullptr);
  TempDir dir;
  WebPConfig config = DefaultConfig();
  EXPECT_EQ(reencode(kestrin_test::Wide(animated).c_str(), dir.WideFile("o.webp").c_str(), &config, nullptr, 0, 0, 0),
            -5);
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(animated);
  EXPECT_EQ(reencode(nullptr, dir.WideFile("o.webp").c_str(), &config, bytes.data(),
                     static_cast<int64_t>(bytes.size()), 0, 0),
            -5);
}

class ScaleImage : public kestrin_test::ToolkitSuite {};

// Each side is clamped on its own, without regard to the source's proportions: 0x20000 becomes
// 1x16383, and -3x7 becomes 1x7. 16383 is the largest side a WebP picture can have.
TEST_F(ScaleImage, SidesAreClampedIntoOneTo16383) {
  auto* scale = KESTRIN_EXPORT(WebP_ScaleImage);
  ASSERT_NE(scale, nullptr);
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.webp"), still_test::EncodeLossy(still_test::PhotoLike(40, 30), 90));
  ASSERT_EQ(scale(dir.WideFile("in.webp").c_str(), 0, 20000, dir.WideFile("tall.webp").c_str()), 1);
  Size tall = WebPSizeOf(dir.File("tall.webp"));
  EXPECT_EQ(tall.width, 1);
  EXPECT_EQ(tall.height, 16383);
  ASSERT_EQ(scale(dir.WideFile("in.webp").c_str(), -3, 7, dir.WideFile("small.webp").c_str()), 1);
  Size small = WebPSizeOf(dir.File("small.webp"));
  EXPECT_EQ(small.width, 1);
  EXPECT_EQ(small.height, 7);
}

TEST_F(ScaleImage, WritesTheOutputPathAsGivenWhateverItsLength) {
  auto* scale = KESTRIN_EXPORT(WebP_ScaleImage);
  ASSERT_NE(scale, nullptr);
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.webp"), still_test::EncodeLossless(still_test::PhotoLike(8, 8)));
  // 262 units in short folder names: a cut to 259 would name another file.
  std::string output = dir.File("");
  // Each pass adds 41 characters, a folder name and its slash, so a start below 200 ends between
  // 200 and 240. The file name then gets 17 to 57 letters, and no component comes near the file
  // system's limit. The slash is added after mkdir, so that every parent exists before its child.
  while (output.size() < 200) {
    output += std::string(40, 'd');
    ASSERT_EQ(mkdir(output.c_str(), 0700), 0);
    output += '/';
  }
  ASSERT_LT(output.size(), 257u);
  output += std::string(257 - output.size(), 'n') + ".webp";
  ASSERT_EQ(output.size(), 262u);
  ASSERT_EQ(scale(dir.WideFile("in.webp").c_str(), 5, 4, kestrin_test::Wide(output).c_str()), 1);
  EXPECT_EQ(WebPSizeOf(output).width, 5);
  EXPECT_FALSE(kestrin_test::PathExists(output.substr(0, 259)));
}

TEST_F(ScaleImage, KeepsTheRescaledPixelsExactly) {
  auto* scale = KESTRIN_EXPORT(WebP_ScaleImage);
  ASSERT_NE(scale, nullptr);
  TempDir dir;
  // The alpha gradient brings in partly transparent pixels, so the rescaler's treatment of alpha
  // is compared as well as its colours.
  kestrin_test::WriteBytes(dir.File("in.webp"), still_test::EncodeLossless(still_test::PhotoLike(120, 90, 2, true)));
  ASSERT_EQ(scale(dir.WideFile("in.webp").c_str(), 97, 71, dir.WideFile("out.webp").c_str()), 1);

  // What libwebp's rescaler makes of the same picture.
  WebPPicture expected{};
  ASSERT_EQ(LoadWebPIntoPicture(dir.WideFile("in.webp").c_str(), &expected), 1);
  ASSERT_TRUE(WebPPictureRescale(&expected, 97, 71));
  still_test::Rgba written = still_test::DecodeFile(dir.File("out.webp"));
  ASSERT_EQ(written.width, 97);
  ASSERT_EQ(written.height, 71);
  size_t differing = 0;
  for (int y = 0; y < 71; ++y) {
    for (int x = 0; x < 97; ++x) {
      // The stride of a WebPPicture counts pixels, not bytes, and may be larger than the width.
      uint32_t argb = expected.argb[y * expected.argb_stride + x];
      const uint8_t* p = &written.bytes[(static_cast<size_t>(y) * 97 + x) * 4];
      // Packs the decoded R, G, B, A bytes into libwebp's 0xAARRGGBB order: bytes 10 20 30 FF
      // become 0xFF102030.
      uint32_t got = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      // Colour under fully transparent pixels is free for the encoder.
      if ((argb >> 24) == 0 && (got >> 24) == 0) continue;
      // Counting gives one failure with a total instead of up to 6887 separate ones, and lets the
      // picture be freed before the check.
      differing += got != argb;
    }
  }
  WebPPictureFree(&expected);
  EXPECT_EQ(differing, 0u);
}

TEST_F(ScaleImage, FailureCodes) {
  auto* scale = KESTRIN_EXPORT(WebP_ScaleImage);
  ASSERT_NE(scale, nullptr);
  TempDir dir;
  kestrin_test::WriteText(dir.File("text.webp"), "not a webp file");
  kestrin_test::WriteBytes(dir.File("ok.webp"), still_test::EncodeLossless(still_test::PhotoLike(8, 8)));
  EXPECT_EQ(scale(dir.WideFile("missing.webp").c_str(), 10, 10, dir.WideFile("o.webp").c_str()), -1);
  // The output is checked before the input is read (reading it would give -3).
  EXPECT_EQ(scale(dir.WideFile("text.webp").c_str(), 10, 10, u""), -2);
  EXPECT_EQ(scale(dir.WideFile("text.webp").c_str(), 10, 10, nullptr), -2);
  EXPECT_EQ(scale(dir.WideFile("text.webp").c_str(), 10, 10, dir.WideFile("o.webp").c_str()), -3);
  // Both paths are well formed and the input is good, so the call gets as far as writing before it
  // fails.
  EXPECT_EQ(scale(dir.WideFile("ok.webp").c_str(), 10, 10, dir.WideFile("no/such/dir/o.webp").c_str()), -9);
  // This was the target of the missing and the unreadable input; neither may leave a file behind.
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("o.webp")));
}

}  // namespace
