// WebP_ReencodeAnimWebPImage through the exported interface.
#include <gtest/gtest.h>

#include <webp/encode.h>

#include "anim_check.h"
#include "kestrin_anim_write.h"
#include "anim_timeline.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;
using kestrin_test::Wide;

auto* Reencode() { return KESTRIN_EXPORT(WebP_ReencodeAnimWebPImage); }


// Three frames shown 100, 200 and 300 ms, looping three times.
std::vector<uint8_t> ThreeFrameSource() {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(anim_check::PatternFrame(40, 30, i, true));
  // The list holds start times and 600 is the end of the last frame, so the durations are 100 - 0,
  // 300 - 100 and 600 - 300 ms. They all differ, so a frame given its neighbour's duration is
  // noticed.
  return anim_check::EncodeWebP(40, 30, frames, {0, 100, 300}, 600, 3);
}

class ReencodeAnim : public kestrin_test::ToolkitSuite {};

TEST_F(ReencodeAnim, KeepsEveryFramesOwnDurationAndTheLoopCount) {
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.webp"), ThreeFrameSource());
  WebPConfig config = kestrin_test::LosslessExactConfig();
  // Two zeros for width and height leave the frames at their own size, which the comparison of the
  // timelines below depends on.
  ASSERT_EQ(Reencode()(Wide(dir.File("in.webp")).c_str(), Wide(dir.File("out.webp")).c_str(), &config, 0, 0), 1);

  const anim_check::Animation source = anim_check::DecodeWebP(dir.File("in.webp"));
  const anim_check::Animation output = anim_check::DecodeWebP(dir.File("out.webp"));
  ASSERT_EQ(output.frames.size(), 3u);
  EXPECT_EQ(output.frames[0].durationMs, 100);
  EXPECT_EQ(output.frames[1].durationMs, 200);
  EXPECT_EQ(output.frames[2].durationMs, 300);
  EXPECT_EQ(output.loopCount, 3u);
  EXPECT_EQ(anim_check::CompareTimelines(source, output), "");
}

// Lossless re-encoding reproduces what the decoder shows of the source, frame
// for frame, for lossy and lossless sources, offsets, blending and disposal.
class ReencodeShared : public kestrin_test::ToolkitSuite, public testing::WithParamInterface<const char*> {
};

// The reference is the source as libwebp's decoder shows it, so both sides are full canvases. How
// the output divides its frames into rectangles, blending and disposal may differ from the source
// without failing the test.
TEST_P(ReencodeShared, LosslessOutputShowsTheSourceFrames) {
  KESTRIN_REQUIRE_SHARED(input, std::string("webp/") + GetParam());
  TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  ASSERT_EQ(Reencode()(Wide(input).c_str(), Wide(dir.File("out.webp")).c_str(), &config, 0, 0), 1);
  const anim_check::Animation source = anim_check::DecodeWebP(input);
  const anim_check::Animation output = anim_check::DecodeWebP(dir.File("out.webp"));
  EXPECT_EQ(output.loopCount, source.loopCount);
  EXPECT_EQ(anim_check::CompareTimelines(source, output), "");
}

INSTANTIATE_TEST_SUITE_P(Files, ReencodeShared,
                         testing::Values("anim_lossless_alpha_offsets_mixed.webp", "anim_lossy_dispose_bg.webp",
                                         "anim_lossy_alpha_dispose_bg.webp", "anim_lossy_mixed_alph.webp",
                                         "anim_lossless_random_3f.webp", "anim_lossless_blend_offsets.webp",
                                         "anim_lossless_noblend_dispose_bg.webp", "still_lossy_simple.webp"));

TEST_F(ReencodeAnim, ScalesFramesWhenBothSidesAreGiven) {
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.webp"), ThreeFrameSource());
  WebPConfig config;
  WebPConfigInit(&config);
  // The source is 40 x 30, so 80 x 15 doubles the width and halves the height. The two sides are
  // taken as they are, with no attempt to keep the proportions, and the timing must not change.
  ASSERT_EQ(Reencode()(Wide(dir.File("in.webp")).c_str(), Wide(dir.File("out.webp")).c_str(), &config, 80, 15), 1);
  const anim_check::Animation output = anim_check::DecodeWebP(dir.File("out.webp"));
  ASSERT_TRUE(output.ok);
  EXPECT_EQ(output.width, 80);
  EXPECT_EQ(output.height, 15);
  ASSERT_EQ(output.frames.size(), 3u);
  EXPECT_EQ(output.frames[2].durationMs, 300);
}

TEST_F(ReencodeAnim, OneSideOnlyMakesTheEncoderRefuseTheFrames) {
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.webp"), ThreeFrameSource());
  WebPConfig config = kestrin_test::LosslessExactConfig();
  // The missing side is not worked out from the proportions: 320 x 0 ends with -8 instead of a
  // scaled animation, and no file is left behind.
  EXPECT_EQ(Reencode()(Wide(dir.File("in.webp")).c_str(), Wide(dir.File("out.webp")).c_str(), &config, 320, 0), -8);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("out.webp")));
}

TEST_F(ReencodeAnim, WithoutOutputPathWritesBesideTheInput) {
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("clip.webp"), ThreeFrameSource());
  WebPConfig config = kestrin_test::LosslessExactConfig();
  // With a null output path ".webp" is added to the whole input name, so clip.webp gives
  // clip.webp.webp and the source is not overwritten.
  ASSERT_EQ(Reencode()(Wide(dir.File("clip.webp")).c_str(), nullptr, &config, 0, 0), 1);
  EXPECT_EQ(anim_check::DecodeWebP(dir.File("clip.webp.webp")).frames.size(), 3u);
}

TEST_F(ReencodeAnim, RefusesBadArgumentsAndInputs) {
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.webp"), ThreeFrameSource());
  kestrin_test::WriteText(dir.File("text.webp"), "not a WebP file at all");
  // Kept in variables because the pointers are used by many calls below.
  const std::u16string input = Wide(dir.File("in.webp")), output = Wide(dir.File("out.webp"));
  WebPConfig config = kestrin_test::LosslessExactConfig();
  WebPConfig invalid = kestrin_test::LosslessExactConfig();
  // libwebp accepts a quality from 0 to 100, so 250 fails its validation.
  invalid.quality = 250;

  // A null configuration and an invalid one share the code -1. The input path is good in both
  // calls, so the configuration alone is the cause.
  EXPECT_EQ(Reencode()(input.c_str(), output.c_str(), nullptr, 0, 0), -1);
  EXPECT_EQ(Reencode()(input.c_str(), output.c_str(), &invalid, 0, 0), -1);
  EXPECT_EQ(Reencode()(Wide(dir.File("missing.webp")).c_str(), output.c_str(), &config, 0, 0), -2);
  // A null input path is answered like a file that does not exist, with -2. A file that exists but
  // is no WebP gives -3.
  EXPECT_EQ(Reencode()(nullptr, output.c_str(), &config, 0, 0), -2);
  EXPECT_EQ(Reencode()(Wide(dir.File("text.webp")).c_str(), output.c_str(), &config, 0, 0), -3);
  // Source and configuration are good, so the call gets as far as writing and fails only because
  // the folder is missing.
  EXPECT_EQ(Reencode()(input.c_str(), Wide(dir.File("no/such/folder/out.webp")).c_str(), &config, 0, 0), -10);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("out.webp")));
}

}  // namespace
