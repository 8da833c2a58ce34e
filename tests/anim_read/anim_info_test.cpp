// The four query exports, called by name from the built library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <webp/encode.h>

#include "anim_fixtures.h"
#include "kestrin_anim_read.h"
#include "test_support.h"

namespace {

using namespace anim_fixtures;
using kestrin_test::TempDir;
using kestrin_test::Wide;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Checks what the four exports answer about an animated WebP: the frame count, the packed canvas
// size, the total length and the full record. A test builds a Queries, whose members look the
// exports up by name, and asserts ok() before it calls through the pointers. It then hands the
// exports a UTF-16 path and compares the answers with webpmux, with a fixture of known durations
// or with fixed error codes. The record goes in filled with a marker pattern, so a failing call
// that writes part of it is noticed.
struct Queries {
  decltype(&WebP_GetAmountOfAnimFrames) amount = KESTRIN_EXPORT(WebP_GetAmountOfAnimFrames);
  decltype(&WebP_GetDimOfAnimFrames) dim = KESTRIN_EXPORT(WebP_GetDimOfAnimFrames);
  decltype(&WebP_GetLengthOfAnim) length = KESTRIN_EXPORT(WebP_GetLengthOfAnim);
  decltype(&WebP_GetAnimFileInfo) info = KESTRIN_EXPORT(WebP_GetAnimFileInfo);
  bool ok() const { return amount && dim && length && info; }
};

// A record whose every byte shows whether the export wrote it.
AnimFileInfo Untouched() {
  AnimFileInfo info;
  // No value expected in these tests looks like this pattern, so a field that a successful call
  // forgets to fill fails its comparison as well.
  std::memset(&info, 0xA5, sizeof info);
  return info;
}

bool IsUntouched(const AnimFileInfo& info) {
  AnimFileInfo expected = Untouched();
  return std::memcmp(&info, &expected, sizeof info) == 0;
}

class AnimInfo : public kestrin_test::ToolkitSuite {};

// webpmux reads the same file on its own, so the expected values do not come from the library
// under test.
TEST_F(AnimInfo, AgreesWithWebpmuxOnTheSharedAnimations) {
  KESTRIN_REQUIRE_PROGRAM("webpmux");
  Queries q;
  ASSERT_TRUE(q.ok());
  for (const std::string& relative : SharedAnimations()) {
    KESTRIN_REQUIRE_SHARED(path, relative);
    SCOPED_TRACE(relative);
    MuxInfo mux;
    ASSERT_TRUE(ReadMuxInfo(path, mux));
    const std::u16string name = Wide(path);
    EXPECT_EQ(q.amount(name.c_str()), mux.frames);
    // Width sits in the low 16 bits and height in the high 16; the shift binds tighter than the
    // or.
    EXPECT_EQ(q.dim(name.c_str()), mux.width | mux.height << 16);
    EXPECT_EQ(q.length(name.c_str()), mux.durationSum);
    AnimFileInfo info = Untouched();
    ASSERT_EQ(q.info(name.c_str(), &info), 1);
    EXPECT_EQ(info.canvasWidth, mux.width);
    EXPECT_EQ(info.canvasHeight, mux.height);
    EXPECT_EQ(info.frameCount, mux.frames);
    EXPECT_EQ(info.totalDurationMs, mux.durationSum);
    // Durations are in milliseconds, so the sum is turned into seconds first; dividing by 1000.0
    // keeps the fraction.
    EXPECT_DOUBLE_EQ(info.framesPerSecond, mux.frames / (mux.durationSum / 1000.0));
  }
}

TEST_F(AnimInfo, PerFrameDurationsAddUpAndSetTheFrameRate) {
  KESTRIN_REQUIRE_PROGRAM("img2webp");
  Queries q;
  ASSERT_TRUE(q.ok());
  TempDir dir;
  const std::string path = dir.File("three.webp");
  ASSERT_TRUE(MakeWithImg2webp(dir.path(), path, {PatternFrame(16, 9, 0), PatternFrame(16, 9, 1), PatternFrame(16, 9, 2)},
                               {100, 40, 60}, 3));
  const std::u16string name = Wide(path);
  EXPECT_EQ(q.amount(name.c_str()), 3);
  EXPECT_EQ(q.dim(name.c_str()), 16u + 9u * 65536u);
  EXPECT_EQ(q.length(name.c_str()), 200);
  AnimFileInfo info = Untouched();
  ASSERT_EQ(q.info(name.c_str(), &info), 1);
  EXPECT_EQ(info.canvasWidth, 16u);
  EXPECT_EQ(info.canvasHeight, 9u);
  EXPECT_EQ(info.frameCount, 3u);
  EXPECT_EQ(info.totalDurationMs, 200);
  // Three frames in 200 ms: 3 / 0.2 = 15.
  EXPECT_DOUBLE_EQ(info.framesPerSecond, 15.0);
}

// A plain division would give the single 250 ms frame a rate of 4 and would divide by zero for the
// three frames without duration; both must report 0.
TEST_F(AnimInfo, OneFrameOrNoDurationHasNoFrameRate) {
  Queries q;
  ASSERT_TRUE(q.ok());
  TempDir dir;
  struct Case {
    const char* file;
    std::vector<int> durations;
    uint32_t frames;
    int total;
  } cases[] = {{"one.webp", {250}, 1, 250}, {"zero.webp", {0, 0, 0}, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<Image> frames;
    for (uint32_t i = 0; i < c.frames; ++i) frames.push_back(PatternFrame(12, 10, static_cast<int>(i)));
    // The lone frame of 12 x 10 at offset 2 fills the 14 x 12 canvas to its far corner (12 + 2, 10
    // + 2), and the offset keeps the file animated.
    const std::vector<uint8_t> bytes =
        c.frames == 1 ? MakeWithMux(frames, c.durations, 14, 12, 2) : MakeWithMux(frames, c.durations);
    ASSERT_FALSE(bytes.empty());
    kestrin_test::WriteBytes(dir.File(c.file), bytes);
    const std::u16string name = dir.WideFile(c.file);
    EXPECT_EQ(q.amount(name.c_str()), c.frames);
    EXPECT_EQ(q.length(name.c_str()), c.total);
    AnimFileInfo info = Untouched();
    ASSERT_EQ(q.info(name.c_str(), &info), 1);
    EXPECT_EQ(info.frameCount, c.frames);
    EXPECT_EQ(info.totalDurationMs, c.total);
    EXPECT_EQ(info.framesPerSecond, 0.0);
  }
}

TEST_F(AnimInfo, FilesThatAreNoAnimationGiveTheirCodes) {
  Queries q;
  ASSERT_TRUE(q.ok());
  TempDir dir;
  // A still lossless WebP of 4 x 4.
  std::vector<uint8_t> rgba(4 * 4 * 4, 200);
  uint8_t* still = nullptr;
  // The stride is 4 pixels of 4 bytes, 16. libwebp allocates the output, which is why it goes back
  // through WebPFree once its bytes are written.
  size_t stillSize = WebPEncodeLosslessRGBA(rgba.data(), 4, 4, 16, &still);
  ASSERT_GT(stillSize, 0u);
  kestrin_test::WriteBytes(dir.File("still.webp"), std::vector<uint8_t>(still, still + stillSize));
  WebPFree(still);
  // The length is passed because the literal holds zero bytes that would otherwise end the string
  // early. The RIFF size of 6 counts the bytes after the first eight: 8 + 6 = 14.
  kestrin_test::WriteText(dir.File("fourteen.webp"), std::string("RIFF\x06\0\0\0WEBPVP", 14));
  kestrin_test::WriteText(dir.File("text.webp"), "this is plainly not a WebP file at all");
  kestrin_test::WriteText(dir.File("empty.webp"), "");
  ASSERT_EQ(kestrin_test::ReadBytes(dir.File("fourteen.webp")).size(), 14u);

  struct Case {
    const char* file;
    int64_t length;
    int32_t info;
  } cases[] = {
      {"still.webp", 0, -4}, {"fourteen.webp", 0, -2}, {"text.webp", 0, -3},
      {"empty.webp", -1, -2}, {"missing.webp", -1, -1},
  };
  // Length alone separates a file that is missing or empty (-1) from one that has content but no
  // animation (0); amount and dim answer 0 for both, and the record's code tells the cases apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::u16string name = dir.WideFile(c.file);
    EXPECT_EQ(q.amount(name.c_str()), 0);
    EXPECT_EQ(q.dim(name.c_str()), 0u);
    EXPECT_EQ(q.length(name.c_str()), c.length);
    AnimFileInfo info = Untouched();
    EXPECT_EQ(q.info(name.c_str(), &info), c.info);
    EXPECT_TRUE(IsUntouched(info));
  }
}

TEST_F(AnimInfo, NullArgumentsAreRefused) {
  Queries q;
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q.amount(nullptr), 0);
  EXPECT_EQ(q.dim(nullptr), 0u);
  EXPECT_EQ(q.length(nullptr), -1);
  AnimFileInfo info = Untouched();
  EXPECT_EQ(q.info(nullptr, &info), -1);
  EXPECT_TRUE(IsUntouched(info));
  KESTRIN_REQUIRE_SHARED(path, "webp/anim_lossless_random_3f.webp");
  // The path is valid here, so -8 can come from the null record alone.
  EXPECT_EQ(q.info(Wide(path).c_str(), nullptr), -8);
}

TEST_F(AnimInfo, BrokenAnimationsFailWithoutAWrongAnswer) {
  Queries q;
  ASSERT_TRUE(q.ok());
  TempDir dir;
  std::vector<Image> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(PatternFrame(40, 30, i));
  const std::vector<uint8_t> bytes = MakeWithMux(frames, {100, 100, 100});
  ASSERT_FALSE(bytes.empty());

  // Cut inside the last frame: the header still says "animated".
  kestrin_test::WriteBytes(dir.File("cut.webp"), std::vector<uint8_t>(bytes.begin(), bytes.end() - 20));
  const std::u16string cut = dir.WideFile("cut.webp");
  // The export prints its error to stdout, so the capture has to start before the call.
  CaptureStdout();
  EXPECT_EQ(q.amount(cut.c_str()), 0);
  const std::string out = GetCapturedStdout();
  // The line holds the quoted expression, an equals sign, its value and CR LF.
  EXPECT_NE(out.find("\"Error dcreating WebPAnimDecoderNew\" = Error dcreating WebPAnimDecoderNew\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(q.dim(cut.c_str()), 40u | 30u << 16);  // read from the header alone
  // A cut file gives 0, not the -1 of a missing one.
  EXPECT_EQ(q.length(cut.c_str()), 0);
  AnimFileInfo info = Untouched();
  EXPECT_EQ(q.info(cut.c_str(), &info), -5);
  EXPECT_TRUE(IsUntouched(info));

  // Every chunk intact, but the second frame's image data is noise.
  kestrin_test::WriteBytes(dir.File("corrupt.webp"), CorruptFrame(bytes, 1));
  const std::u16string corrupt = dir.WideFile("corrupt.webp");
  // Count and length still come out right, so they do not depend on the image data being
  // decodable; the record does, and reports -7.
  EXPECT_EQ(q.amount(corrupt.c_str()), 3);
  EXPECT_EQ(q.length(corrupt.c_str()), 300);
  EXPECT_EQ(q.info(corrupt.c_str(), &info), -7);
  EXPECT_TRUE(IsUntouched(info));
}

}  // namespace
