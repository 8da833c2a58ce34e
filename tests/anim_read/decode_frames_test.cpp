// The frame set, its decoder and the per-frame conversions, through their
// internal headers.
#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>

#include "anim_fixtures.h"
#include "anim_read/anim_frame_set.h"
#include "anim_read/frame_pixels.h"
#include "frame/gdiplus_session.h"
#include "test_support.h"

namespace {

using namespace kestrin;

using namespace anim_fixtures;
using kestrin_test::TempDir;
using kestrin_test::Wide;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// What a decode left behind, released by its owners on every path of a test.
struct DecodeResult {
  // The owner must stay above the reference, since members are initialised in declaration order
  // and set binds to what the owner holds. Tests use set for the call and the checks, while the
  // owner releases the memory even when an ASSERT leaves the test early.
  AnimFrameSetOwner frames;
  AnimFrameSet& set = frames.set();
  ConvertedFrameList converted;
};

// Copies one composed canvas, width * height * 4 bytes, out of the shared block so that it can be
// compared as a vector. The set must already have its canvas size and more than i frames.
std::vector<uint8_t> FramePixels(const AnimFrameSet& set, uint32_t i) {
  // Widening the first factor makes the whole product size_t; the largest canvas, 16384 x 16384 x
  // 4, is 1 GiB per frame.
  const size_t size = static_cast<size_t>(set.canvasWidth) * set.canvasHeight * 4;
  return std::vector<uint8_t>(set.frames[i].pixels, set.frames[i].pixels + size);
}

TEST(AllocateFrames, OneBlockForAllPixelsAndOneForTheEntries) {
  AnimFrameSet set = {};
  // The canvas size has to be set before the call, because AllocateFrames takes the bytes per
  // frame from it.
  set.canvasWidth = 5;
  set.canvasHeight = 3;
  ASSERT_TRUE(AllocateFrames(set, 4));
  ASSERT_NE(set.frames, nullptr);
  ASSERT_NE(set.pixelBlock, nullptr);
  EXPECT_EQ(set.frameCount, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    // A frame of 5 x 3 takes 60 bytes, so the four start at 0, 60, 120 and 180 in a block of 240.
    // The entries point into that block and own nothing themselves.
    EXPECT_EQ(set.frames[i].pixels, set.pixelBlock + i * 5 * 3 * 4);
    EXPECT_EQ(set.frames[i].durationMs, 0);
    EXPECT_EQ(set.frames[i].isKeyFrame, 0);
  }
  std::memset(set.pixelBlock, 0x7F, 4 * 5 * 3 * 4);  // the whole block is writable
  // Growing gives back the old block and entries (LeakSanitizer checks).
  ASSERT_TRUE(AllocateFrames(set, 6));
  EXPECT_EQ(set.frameCount, 6u);
  ClearAnimFrameSet(set);
  EXPECT_EQ(set.frames, nullptr);
  EXPECT_EQ(set.pixelBlock, nullptr);
  EXPECT_EQ(set.frameCount, 0u);
  EXPECT_EQ(set.canvasWidth, 5u);  // left as it was
  ClearAnimFrameSet(set);          // harmless twice, and on a zeroed set
}

// A refused request must keep the earlier allocation in place, or the caller would lose the
// pointers it still has to release.
TEST(AllocateFrames, ImpossibleSizesLeaveTheSetUnchanged) {
  AnimFrameSet set = {};
  set.canvasWidth = 16384;
  set.canvasHeight = 16384;
  ASSERT_TRUE(AllocateFrames(set, 1));
  // These are kept to show that the failed calls neither free nor replace the buffers.
  AnimFrame* frames = set.frames;
  uint8_t* block = set.pixelBlock;
  EXPECT_FALSE(AllocateFrames(set, 100000));  // 100 TB
  EXPECT_FALSE(AllocateFrames(set, 0));
  EXPECT_EQ(set.frames, frames);
  EXPECT_EQ(set.pixelBlock, block);
  EXPECT_EQ(set.frameCount, 1u);
  ClearAnimFrameSet(set);
}

// Follows three known frames through the whole decode: the composed canvas, the duration in both
// lists, and the lossless WebP copy made of each frame.
TEST(DecodeAnimFrames, WebPModeKeepsCanvasesDurationsAndLosslessCopies) {
  KESTRIN_REQUIRE_PROGRAM("img2webp");
  TempDir dir;
  const std::vector<Image> sources = {PatternFrame(16, 9, 0), PatternFrame(16, 9, 1), PatternFrame(16, 9, 2)};
  ASSERT_TRUE(MakeWithImg2webp(dir.path(), dir.File("three.webp"), sources, {100, 40, 60}, 3));
  DecodeResult r;
  CaptureStdout();
  ASSERT_TRUE(DecodeAnimFrames(dir.WideFile("three.webp").c_str(), r.set, r.converted, true, 0, 32));
  // Success prints nothing; the failure tests below rely on stdout carrying error lines.
  EXPECT_EQ(GetCapturedStdout(), "");
  // kind is 1 after a complete decode, and the failure tests expect it to be still 0.
  EXPECT_EQ(r.set.kind, 1);
  EXPECT_EQ(r.set.canvasWidth, 16u);
  EXPECT_EQ(r.set.canvasHeight, 9u);
  EXPECT_EQ(r.set.loopCount, 3u);
  EXPECT_EQ(r.set.bgColor, 0xFFFFFFFFu);  // img2webp's default
  ASSERT_EQ(r.set.frameCount, 3u);
  ASSERT_EQ(r.converted.size(), 3u);
  const int durations[] = {100, 40, 60};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.set.frames[i].durationMs, durations[i]);
    EXPECT_EQ(r.converted[i].durationMs, durations[i]);
    EXPECT_EQ(r.set.frames[i].isKeyFrame, 0);
    // The source is lossless, so the canvas must match byte for byte, transparent pixels included.
    EXPECT_EQ(FramePixels(r.set, i), sources[i].rgba);
    // With the fourth argument true an entry carries WebP bytes and no bitmap;
    // BitmapModeMakesBitmapsAndNoWebPBytes checks the reverse.
    EXPECT_EQ(r.converted[i].bitmap, nullptr);
    ASSERT_NE(r.converted[i].webpBytes, nullptr);
    int w = 0, h = 0;
    uint8_t* decoded = WebPDecodeRGBA(r.converted[i].webpBytes, static_cast<size_t>(r.converted[i].webpSize), &w, &h);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 9);
    // This comparison is looser than the one on the canvas, because lossless WebP encoding may
    // change the colour of fully transparent pixels unless told to keep it.
    EXPECT_EQ(FirstVisibleDifference(std::vector<uint8_t>(decoded, decoded + 16 * 9 * 4), sources[i].rgba), -1);
    WebPFree(decoded);
    // The pixels alone would not show a near-perfect lossy copy or a one-frame animation, so the
    // bitstream's own header is asked.
    WebPBitstreamFeatures features;
    ASSERT_EQ(WebPGetFeatures(r.converted[i].webpBytes, static_cast<size_t>(r.converted[i].webpSize), &features),
              VP8_STATUS_OK);
    EXPECT_EQ(features.format, 2);  // lossless
    EXPECT_EQ(features.has_animation, 0);
  }
}

// Reference canvases come from libwebp's animation decoder, so blending, disposal and frame
// offsets are judged by what it composes and not by values written here.
TEST(DecodeAnimFrames, SharedAnimationsComposeAsLibwebpComposesThem) {
  for (const std::string& relative : SharedAnimations()) {
    KESTRIN_REQUIRE_SHARED(path, relative);
    SCOPED_TRACE(relative);
    Reference reference;
    ASSERT_TRUE(DecodeReference(path, reference));
    DecodeResult r;
    ASSERT_TRUE(DecodeAnimFrames(Wide(path).c_str(), r.set, r.converted, true, 0, 32));
    // The loop indexes the reference by the set's count, so a mismatch has to stop the test here.
    ASSERT_EQ(r.set.frameCount, reference.canvases.size());
    for (uint32_t i = 0; i < r.set.frameCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(r.set.frames[i].durationMs, reference.durations[i]);
      // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of two whole
      // canvases.
      EXPECT_TRUE(FramePixels(r.set, i) == reference.canvases[i]);
      ASSERT_NE(r.converted[i].webpBytes, nullptr);
      int w = 0, h = 0;
      uint8_t* decoded = WebPDecodeRGBA(r.converted[i].webpBytes, static_cast<size_t>(r.converted[i].webpSize), &w, &h);
      ASSERT_NE(decoded, nullptr);
      EXPECT_EQ(FirstVisibleDifference(std::vector<uint8_t>(decoded, decoded + static_cast<size_t>(w) * h * 4),
                                       reference.canvases[i]),
                -1);
      WebPFree(decoded);
    }
  }
}

TEST(DecodeAnimFrames, BitmapModeMakesBitmapsAndNoWebPBytes) {
  KESTRIN_REQUIRE_SHARED(path, "webp/anim_lossless_blend_offsets.webp");
  // Making bitmaps needs a running GDI+ session, so it starts before the decode.
  ASSERT_TRUE(GdiplusSessionStart());
  {
    // The inner block ends the life of the result before GdiplusSessionEnd, since bitmaps must be
    // disposed while the session still runs.
    DecodeResult r;
    ASSERT_TRUE(DecodeAnimFrames(Wide(path).c_str(), r.set, r.converted, false, 0, 32));
    ASSERT_EQ(r.converted.size(), 12u);
    for (const ConvertedFrame& entry : r.converted) {
      EXPECT_NE(entry.bitmap, nullptr);
      EXPECT_EQ(entry.webpBytes, nullptr);
      EXPECT_EQ(entry.webpSize, 0);
      EXPECT_EQ(entry.durationMs, 70);
    }
  }
  GdiplusSessionEnd();
}

// Input that is not an animation is an ordinary answer and not an error to report: false, nothing
// printed, and a set without frames.
TEST(DecodeAnimFrames, InputsThatAreNoAnimationFailQuietly) {
  TempDir dir;
  std::vector<uint8_t> rgba(8 * 8 * 4, 90);
  uint8_t* still = nullptr;
  // Eight pixels of 4 bytes make the stride of 32.
  size_t size = WebPEncodeLosslessRGBA(rgba.data(), 8, 8, 32, &still);
  kestrin_test::WriteBytes(dir.File("still.webp"), std::vector<uint8_t>(still, still + size));
  WebPFree(still);
  kestrin_test::WriteText(dir.File("text.webp"), "plain text, no RIFF header here");
  for (const char* file : {"still.webp", "text.webp", "missing.webp"}) {
    SCOPED_TRACE(file);
    DecodeResult r;
    CaptureStdout();
    EXPECT_FALSE(DecodeAnimFrames(dir.WideFile(file).c_str(), r.set, r.converted, true, 0, 32));
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(r.set.frames, nullptr);
    EXPECT_EQ(r.set.kind, 0);
  }
  DecodeResult r;
  EXPECT_FALSE(DecodeAnimFrames(nullptr, r.set, r.converted, true, 0, 32));
}

// Covers two points of failure: the cut file fails when it is parsed, the corrupt one in the
// middle of decoding, when some frames are already there.
TEST(DecodeAnimFrames, DecoderFailuresReportTheirLineAndLeaveTheRestToTheCaller) {
  TempDir dir;
  std::vector<Image> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(PatternFrame(40, 30, i));
  const std::vector<uint8_t> bytes = MakeWithMux(frames, {100, 100, 100});
  ASSERT_FALSE(bytes.empty());
  kestrin_test::WriteBytes(dir.File("cut.webp"), std::vector<uint8_t>(bytes.begin(), bytes.end() - 20));
  kestrin_test::WriteBytes(dir.File("corrupt.webp"), CorruptFrame(bytes, 1));

  {
    DecodeResult r;
    // The narrow path is kept because the error line is expected to contain it in this form.
    const std::string path = dir.File("cut.webp");
    CaptureStdout();
    EXPECT_FALSE(DecodeAnimFrames(Wide(path).c_str(), r.set, r.converted, true, 0, 32));
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find(" = Error parsing image: " + path + "\r\n"), std::string::npos) << out;
    // The first half of the line is the source expression in quotes, up to the plus sign before
    // the path.
    EXPECT_NE(out.find("\"Error parsing image: \" + "), std::string::npos) << out;
  }
  {
    // The first frame is decoded and converted before the second fails; the
    // caller releases both (LeakSanitizer checks).
    DecodeResult r;
    CaptureStdout();
    EXPECT_FALSE(DecodeAnimFrames(dir.WideFile("corrupt.webp").c_str(), r.set, r.converted, true, 0, 32));
    const std::string out = GetCapturedStdout();
    // Frames are numbered from zero in this message, so #1 is the second frame, the one
    // CorruptFrame spoiled.
    EXPECT_NE(out.find(" = Error decoding frame #1\r\n"), std::string::npos) << out;
    EXPECT_EQ(r.set.kind, 0);
    ASSERT_EQ(r.set.frameCount, 3u);
    // Both lists have their full length although decoding stopped early; entries that were not
    // reached stay null, so releasing the whole list works.
    ASSERT_EQ(r.converted.size(), 3u);
    // The mux fixture stores full-canvas frames without blending, so the first canvas equals its
    // source exactly.
    EXPECT_EQ(FramePixels(r.set, 0), frames[0].rgba);
    EXPECT_NE(r.converted[0].webpBytes, nullptr);
    EXPECT_EQ(r.converted[2].webpBytes, nullptr);
  }
}

// `bytes` with an XMP chunk of `size` bytes of padding added.
std::vector<uint8_t> PaddedWithMetadata(const std::vector<uint8_t>& bytes, size_t size) {
  // input borrows the caller's bytes; the 1 passed to WebPMuxCreate makes the mux take its own
  // copy of them.
  const WebPData input = {bytes.data(), bytes.size()};
  WebPMux* mux = WebPMuxCreate(&input, 1);
  const std::vector<uint8_t> padding(size, ' ');
  const WebPData chunk = {padding.data(), padding.size()};
  WebPData assembled;
  // Initialising first lets WebPDataClear run even when an earlier step fails and nothing is
  // assembled.
  WebPDataInit(&assembled);
  std::vector<uint8_t> result;
  // The steps run left to right and stop at the first failure, which leaves result empty for the
  // caller's ASSERT to catch.
  if (mux && WebPMuxSetChunk(mux, "XMP ", &chunk, 1) == WEBP_MUX_OK && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK)
    result.assign(assembled.bytes, assembled.bytes + assembled.size);
  // The assembled bytes belong to this function and were copied into result, so they can be freed
  // here.
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return result;
}

TEST(DecodeAnimFrames, AnimationTooLargeForMemoryReportsTheAllocation) {
  TempDir dir;
  // 17 tiny frames on the largest canvas: 17 GiB of canvases cannot be had.
  // The file is padded to the size that could describe them.
  std::vector<Image> frames;
  // The images are 2 x 2 but are shown on a canvas of 16384 x 16384, so the file stays small while
  // every composed frame needs 1 GiB.
  for (int i = 0; i < 17; ++i) frames.push_back(PatternFrame(2, 2, i));
  const std::vector<uint8_t> bytes =
      PaddedWithMetadata(MakeWithMux(frames, std::vector<int>(17, 10), 16384, 16384), 140000);
  ASSERT_FALSE(bytes.empty());
  kestrin_test::WriteBytes(dir.File("huge.webp"), bytes);
  DecodeResult r;
  CaptureStdout();
  EXPECT_FALSE(DecodeAnimFrames(dir.WideFile("huge.webp").c_str(), r.set, r.converted, true, 0, 32));
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("\"Error allocating frames!\" = Error allocating frames!\r\n"), std::string::npos) << out;
  // No entries are left behind, yet the canvas size is already stored, since it is set before the
  // allocation is tried.
  EXPECT_EQ(r.set.frames, nullptr);
  EXPECT_EQ(r.set.canvasWidth, 16384u);
}

// The expected values follow value + (u - 0.5) * amount, rounded and held to 0..255. For example
// 100 with u 0.75 and amount 40 gives 100 + 0.25 * 40 = 110, and 1 with u 0 and amount 255 falls
// to -126.5 and becomes 0.
TEST(FramePixels, NoisyChannelClampsAndRoundsTiesToEven) {
  struct Case {
    uint8_t value;
    double u;
    uint8_t amount;
    uint8_t expected;
  } cases[] = {
      {100, 0.7, 0, 100},    // no noise
      {10, 0.0, 1, 10},      // 9.5 rounds to the even 10
      {11, 0.0, 1, 10},      // 10.5 rounds to the even 10
      {254, 0.999999, 255, 255},
      {1, 0.0, 255, 0},
      {128, 0.5, 200, 128},  // the middle of the range is no change
      {100, 0.75, 40, 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.value) << " u=" << c.u << " n=" << int(c.amount));
    EXPECT_EQ(NoisyChannel(c.value, c.u, c.amount), c.expected);
  }
}

TEST(FramePixels, RowsBecomeBgraAndNoiseNeverTouchesAlpha) {
  // Two rows of three pixels, 16 bytes apart, with padding that must stay.
  std::vector<uint8_t> rows = {1, 2, 3, 4, 10, 20, 30, 0, 200, 100, 50, 255, 0xEE, 0xEE, 0xEE, 0xEE,
                               7, 8, 9, 128, 0, 0, 0, 0, 255, 255, 255, 255, 0xEE, 0xEE, 0xEE, 0xEE};
  std::vector<uint8_t> swapped = rows;
  // Three pixels take 12 bytes of the 16-byte stride; a routine that ran over the stride instead
  // of the width would swap the 0xEE padding or shift the second row.
  RgbaRowsToBgra(swapped.data(), 3, 2, 16, false, 0);
  const std::vector<uint8_t> expected = {3, 2, 1, 4, 30, 20, 10, 0, 50, 100, 200, 255, 0xEE, 0xEE, 0xEE, 0xEE,
                                         9, 8, 7, 128, 0, 0, 0, 0, 255, 255, 255, 255, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(swapped, expected);
  std::vector<uint8_t> quiet = rows;
  // Noise switched on with amount 0 must give exactly the plain swap.
  RgbaRowsToBgra(quiet.data(), 3, 2, 16, true, 0);
  EXPECT_EQ(quiet, expected);

  // Noise of 64 moves colours by at most 32 and leaves alpha and padding alone.
  std::vector<uint8_t> large(64 * 64 * 4);
  // The factor 13 is odd, so the low byte runs through all 256 values and the samples include ones
  // near 0 and 255, where noise is clamped.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> noisy = large, plain = large;
  RgbaRowsToBgra(noisy.data(), 64, 64, 256, true, 64);
  // The plain result has the same BGRA order as the noisy one, so their difference is noise alone.
  RgbaRowsToBgra(plain.data(), 64, 64, 256, false, 0);
  size_t changed = 0;
  for (size_t i = 0; i < large.size(); ++i) {
    int difference = std::abs(int(noisy[i]) - int(plain[i]));
    // Alpha is the fourth byte in RGBA and in BGRA, so the index test holds after the swap.
    if (i % 4 == 3) {
      ASSERT_EQ(noisy[i], plain[i]) << i;
    } else {
      ASSERT_LE(difference, 32) << i;
      changed += difference != 0;
    }
  }
  // Of 16384 bytes 12288 are colour, so this asks for about two thirds of them to change; rounding
  // and clamping leave some as they were.
  EXPECT_GT(changed, large.size() / 2);
}

}  // namespace
