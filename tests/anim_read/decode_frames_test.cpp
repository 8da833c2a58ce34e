// The frame set, its decoder and the per-frame conversions, through their
// internal headers.
#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>

#include "anim_fixtures.h"
#include "anim_read/anim_frame_reader.h"
#include "anim_read/anim_frame_set.h"
#include "anim_read/frame_bitmap.h"
#include "anim_read/frame_files.h"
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

// Every frame the reader delivers, with its duration.
struct ReadFrames {
  std::vector<std::vector<uint8_t>> canvases;
  std::vector<int32_t> durations;
};
ReadFrames ReadAll(AnimFrameReader& reader) {
  ReadFrames frames;
  const uint8_t* rgba = nullptr;
  int32_t duration = 0;
  while (reader.decoded() < reader.frameCount() && reader.Next(rgba, duration)) {
    frames.canvases.emplace_back(rgba, rgba + reader.frameBytes());
    frames.durations.push_back(duration);
  }
  return frames;
}

TEST(AllocateFrames, OneBlockForAllPixelsAndOneForTheEntries) {
  AnimFrameSet set = {};
  set.canvasWidth = 5;
  set.canvasHeight = 3;
  ASSERT_TRUE(AllocateFrames(set, 4));
  ASSERT_NE(set.frames, nullptr);
  ASSERT_NE(set.pixelBlock, nullptr);
  EXPECT_EQ(set.frameCount, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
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

TEST(AllocateFrames, ImpossibleSizesLeaveTheSetUnchanged) {
  AnimFrameSet set = {};
  set.canvasWidth = 16384;
  set.canvasHeight = 16384;
  ASSERT_TRUE(AllocateFrames(set, 1));
  AnimFrame* frames = set.frames;
  uint8_t* block = set.pixelBlock;
  EXPECT_FALSE(AllocateFrames(set, 100000));  // 100 TB
  EXPECT_FALSE(AllocateFrames(set, 0));
  EXPECT_EQ(set.frames, frames);
  EXPECT_EQ(set.pixelBlock, block);
  EXPECT_EQ(set.frameCount, 1u);
  ClearAnimFrameSet(set);
}

TEST(AnimFrameReader, DeliversCanvasesAndDurationsOneAtATime) {
  KESTRIN_REQUIRE_PROGRAM("img2webp");
  TempDir dir;
  const std::vector<Image> sources = {PatternFrame(16, 9, 0), PatternFrame(16, 9, 1), PatternFrame(16, 9, 2)};
  ASSERT_TRUE(MakeWithImg2webp(dir.path(), dir.File("three.webp"), sources, {100, 40, 60}, 3));
  AnimFrameReader reader;
  CaptureStdout();
  ASSERT_TRUE(reader.Open(dir.WideFile("three.webp").c_str()));
  EXPECT_EQ(reader.canvasWidth(), 16u);
  EXPECT_EQ(reader.canvasHeight(), 9u);
  ASSERT_EQ(reader.frameCount(), 3u);
  const ReadFrames frames = ReadAll(reader);
  EXPECT_EQ(GetCapturedStdout(), "");
  ASSERT_EQ(frames.canvases.size(), 3u);
  EXPECT_EQ(frames.durations, (std::vector<int32_t>{100, 40, 60}));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(frames.canvases[i], sources[i].rgba) << i;
}

TEST(AnimFrameReader, SharedAnimationsComposeAsLibwebpComposesThem) {
  for (const std::string& relative : SharedAnimations()) {
    KESTRIN_REQUIRE_SHARED(path, relative);
    SCOPED_TRACE(relative);
    Reference reference;
    ASSERT_TRUE(DecodeReference(path, reference));
    AnimFrameReader reader;
    ASSERT_TRUE(reader.Open(Wide(path).c_str()));
    const ReadFrames frames = ReadAll(reader);
    ASSERT_EQ(frames.canvases.size(), reference.canvases.size());
    for (size_t i = 0; i < frames.canvases.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(frames.durations[i], reference.durations[i]);
      EXPECT_TRUE(frames.canvases[i] == reference.canvases[i]);
    }
  }
}

TEST(AnimFrameReader, InputsThatAreNoAnimationFailQuietly) {
  TempDir dir;
  std::vector<uint8_t> rgba(8 * 8 * 4, 90);
  uint8_t* still = nullptr;
  size_t size = WebPEncodeLosslessRGBA(rgba.data(), 8, 8, 32, &still);
  kestrin_test::WriteBytes(dir.File("still.webp"), std::vector<uint8_t>(still, still + size));
  WebPFree(still);
  kestrin_test::WriteText(dir.File("text.webp"), "plain text, no RIFF header here");
  for (const char* file : {"still.webp", "text.webp", "missing.webp"}) {
    SCOPED_TRACE(file);
    AnimFrameReader reader;
    CaptureStdout();
    EXPECT_FALSE(reader.Open(dir.WideFile(file).c_str()));
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(reader.frameCount(), 0u);
  }
  AnimFrameReader reader;
  EXPECT_FALSE(reader.Open(nullptr));
}

TEST(AnimFrameReader, DecoderFailuresReportTheirLine) {
  TempDir dir;
  std::vector<Image> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(PatternFrame(40, 30, i));
  const std::vector<uint8_t> bytes = MakeWithMux(frames, {100, 100, 100});
  ASSERT_FALSE(bytes.empty());
  kestrin_test::WriteBytes(dir.File("cut.webp"), std::vector<uint8_t>(bytes.begin(), bytes.end() - 20));
  kestrin_test::WriteBytes(dir.File("corrupt.webp"), CorruptFrame(bytes, 1));
  {
    AnimFrameReader reader;
    const std::string path = dir.File("cut.webp");
    CaptureStdout();
    EXPECT_FALSE(reader.Open(Wide(path).c_str()));
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find(" = Error parsing image: " + path + "\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Error parsing image: \" + "), std::string::npos) << out;
  }
  {
    AnimFrameReader reader;
    ASSERT_TRUE(reader.Open(dir.WideFile("corrupt.webp").c_str()));
    CaptureStdout();
    const ReadFrames read = ReadAll(reader);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(read.canvases.size(), 1u);
    EXPECT_EQ(read.canvases[0], frames[0].rgba);
    EXPECT_NE(out.find(" = Error decoding frame #1\r\n"), std::string::npos) << out;
  }
}

// A frame in a bitmap: B, G, R, A at the bitmap's stride, alpha as decoded.
TEST(CreateFrameBitmap, HoldsTheCanvasInTheBitmapsChannelOrder) {
  ASSERT_TRUE(GdiplusSessionStart());
  const Image frame = PatternFrame(7, 5, 2);
  GpImage* bitmap = CreateFrameBitmap(frame.rgba.data(), 7, 5, 0, 0);
  ASSERT_NE(bitmap, nullptr);
  for (INT y = 0; y < 5; ++y)
    for (INT x = 0; x < 7; ++x) {
      ARGB colour = 0;
      ASSERT_EQ(GdipBitmapGetPixel(static_cast<GpBitmap*>(bitmap), x, y, &colour), Ok);
      const uint8_t* p = &frame.rgba[(size_t(y) * 7 + x) * 4];
      EXPECT_EQ(colour, ARGB(p[3]) << 24 | ARGB(p[0]) << 16 | ARGB(p[1]) << 8 | p[2]) << x << "," << y;
    }
  GdipDisposeImage(bitmap);
  EXPECT_EQ(CreateFrameBitmap(nullptr, 7, 5, 0, 0), nullptr);
  GdiplusSessionEnd();
}

// Lossless WebP frames decode to the canvas in every visible pixel.
TEST(EncodeLosslessWebP, FramesComeBackInEveryVisiblePixel) {
  const Image frame = PatternFrame(16, 9, 1);
  PictureOwner picture;
  ASSERT_TRUE(WebPPictureInit(&picture.picture));
  picture.picture.use_argb = 1;
  picture.picture.width = 16;
  picture.picture.height = 9;
  ASSERT_TRUE(WebPPictureImportRGBA(&picture.picture, frame.rgba.data(), 16 * 4));
  MemoryWriterOwner output;
  ASSERT_TRUE(EncodeLosslessWebP(picture.picture, output.writer));
  WebPBitstreamFeatures features;
  ASSERT_EQ(WebPGetFeatures(output.writer.mem, output.writer.size, &features), VP8_STATUS_OK);
  EXPECT_EQ(features.format, 2);  // lossless
  EXPECT_EQ(features.has_animation, 0);
  int w = 0, h = 0;
  uint8_t* decoded = WebPDecodeRGBA(output.writer.mem, output.writer.size, &w, &h);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(FirstVisibleDifference(std::vector<uint8_t>(decoded, decoded + 16 * 9 * 4), frame.rgba), -1);
  WebPFree(decoded);
}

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
  RgbaRowsToBgra(swapped.data(), 16, swapped.data(), 16, 3, 2, false, 0);
  const std::vector<uint8_t> expected = {3, 2, 1, 4, 30, 20, 10, 0, 50, 100, 200, 255, 0xEE, 0xEE, 0xEE, 0xEE,
                                         9, 8, 7, 128, 0, 0, 0, 0, 255, 255, 255, 255, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(swapped, expected);
  std::vector<uint8_t> quiet = rows;
  RgbaRowsToBgra(quiet.data(), 16, quiet.data(), 16, 3, 2, true, 0);
  EXPECT_EQ(quiet, expected);

  // Noise of 64 moves colours by at most 32 and leaves alpha and padding alone.
  std::vector<uint8_t> large(64 * 64 * 4);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> noisy = large, plain = large;
  RgbaRowsToBgra(large.data(), 256, noisy.data(), 256, 64, 64, true, 64);
  RgbaRowsToBgra(large.data(), 256, plain.data(), 256, 64, 64, false, 0);
  size_t changed = 0;
  for (size_t i = 0; i < large.size(); ++i) {
    int difference = std::abs(int(noisy[i]) - int(plain[i]));
    if (i % 4 == 3) {
      ASSERT_EQ(noisy[i], plain[i]) << i;
    } else {
      ASSERT_LE(difference, 32) << i;
      changed += difference != 0;
    }
  }
  EXPECT_GT(changed, large.size() / 2);
}

}  // namespace
