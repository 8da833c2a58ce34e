// The assembly pipeline and progress reports, through their own headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim_check.h"
#include "anim_write/anim_pipeline.h"
#include "anim_write/progress.h"
#include "test_support.h"

namespace {

using namespace kestrin;

using kestrin_test::TempDir;
using kestrin_test::Wide;

TEST(ProgressPercent, RoundsHalfToEven) {
  struct Case {
    double done, total;
    int32_t percent;
  };
  // The eighths are the exact halves: 12.5 goes down to 12 and 37.5 up to 38, 62.5 down to 62 and
  // 87.5 up to 88, each time to the even neighbour. Rounding halves up would give 13 and 63. 1 of
  // 400 is 0.25 and gives 0, 3 of 400 is 0.75 and gives 1, and a total of 0 gives 0 instead of a
  // division by zero.
  const Case cases[] = {{1, 4, 25}, {2, 4, 50}, {3, 4, 75}, {4, 4, 100}, {1, 3, 33}, {2, 3, 67},
                        {3, 3, 100}, {1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {7, 8, 88}, {0, 5, 0},
                        {1, 400, 0}, {3, 400, 1}, {1, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

std::vector<int32_t> reported;
// -1 matches no percentage, so by default Record never asks to stop.
int32_t stopAt = -1;
// Stops on a percentage and not on a number of calls. It also checks that the second argument of
// the callback is 0 each time.
int32_t Record(int32_t percent, int32_t second) {
  EXPECT_EQ(second, 0);
  reported.push_back(percent);
  return percent == stopAt ? 0 : 1;
}

TEST(ProgressSlot, PassesPercentAndTellsWhenToStop) {
  reported.clear();
  // 2 of 3 is reported as 67, so the stop falls on the second report. Report turns the callback's
  // 0 into false, which tells the caller to end.
  stopAt = 67;
  ProgressSlot slot(Record);
  EXPECT_TRUE(slot.Report(1, 3));
  EXPECT_FALSE(slot.Report(2, 3));
  EXPECT_EQ(reported, (std::vector<int32_t>{33, 67}));

  // Without a callback nobody can ask to stop, so Report has to answer true or every conversion
  // without progress would end after its first frame.
  ProgressSlot none(nullptr);
  EXPECT_FALSE(none.active());
  EXPECT_TRUE(none.Report(1, 3));
}

// Frames of 16 x 8 in distinct colours, each added at its start time.
AnimStep MakeAnimation(const std::u16string& path, const std::vector<int32_t>& starts, int32_t end, int32_t loopCount) {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  AnimPipeline pipeline;
  // Without an encoder no frame can be added, so the helper gives the same result that Finish
  // would give.
  if (!pipeline.Begin(16, 8)) return AnimStep::AssemblyFailed;
  for (size_t i = 0; i < starts.size(); ++i) {
    // The index selects the pattern, so no two neighbouring frames are alike and the encoder has
    // no reason to merge them.
    const std::vector<uint8_t> pixels = anim_check::PatternFrame(16, 8, static_cast<int>(i), false);
    // The picture belongs to the pipeline and is used again for each frame. It must be prepared
    // with the frame's size before the import, and the import must come before AddFrame. The
    // import's last argument is the row length in bytes, 16 * 4 = 64.
    pipeline.PreparePicture(16, 8, 1);
    WebPPictureImportRGBA(&pipeline.picture(), pixels.data(), 16 * 4);
    EXPECT_TRUE(pipeline.AddFrame(starts[i], &config));
  }
  // A frame lasts until the next one starts, so the last frame gets its duration only from this
  // closing time. It has to come after the last AddFrame and before Finish.
  pipeline.Close(end);
  return pipeline.Finish(path.c_str(), loopCount);
}

TEST(AnimPipeline, StartTimesAndClosingTimeGiveTheDurations) {
  TempDir dir;
  // Starts at 0, 100 and 300 with the end at 600 give 100 - 0 = 100, 300 - 100 = 200 and 600 - 300
  // = 300 ms.
  ASSERT_EQ(MakeAnimation(dir.WideFile("a.webp"), {0, 100, 300}, 600, 0), AnimStep::Done);
  const anim_check::Animation animation = anim_check::DecodeWebP(dir.File("a.webp"));
  ASSERT_EQ(animation.frames.size(), 3u);
  EXPECT_EQ(animation.frames[0].durationMs, 100);
  EXPECT_EQ(animation.frames[1].durationMs, 200);
  EXPECT_EQ(animation.frames[2].durationMs, 300);
  EXPECT_EQ(animation.bgcolor, 0xFFFFFFFFu);
}

TEST(AnimPipeline, LoopCountGoesThroughTheMux) {
  struct Case {
    int32_t given;
    uint32_t written;
  };
  // 65535 is the largest count the 16-bit field holds and is kept as given. One more, or a
  // negative count, is written as 0, which means endless.
  for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{3, 3}, Case{65535, 65535}, Case{65536, 0}}) {
    TempDir dir;
    ASSERT_EQ(MakeAnimation(dir.WideFile("a.webp"), {0, 50}, 100, c.given), AnimStep::Done);
    EXPECT_EQ(anim_check::DecodeWebP(dir.File("a.webp")).loopCount, c.written) << "loop count " << c.given;
  }
}

// Neither an empty picture nor one of another size reaches the encoder; the
// frame before them is shown for their time too.
TEST(AnimPipeline, UnfitPicturesAreLeftOutAndTheirTimeKept) {
  TempDir dir;
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  AnimPipeline pipeline;
  ASSERT_TRUE(pipeline.Begin(16, 8));
  const std::vector<uint8_t> first = anim_check::PatternFrame(16, 8, 1, false);
  const std::vector<uint8_t> second = anim_check::PatternFrame(16, 8, 2, false);
  pipeline.PreparePicture(16, 8, 1);
  WebPPictureImportRGBA(&pipeline.picture(), first.data(), 16 * 4);
  EXPECT_TRUE(pipeline.AddFrame(0, &config));
  pipeline.PreparePicture(16, 8, 1);  // sized, but no pixels
  EXPECT_FALSE(pipeline.AddFrame(100, &config));
  const std::vector<uint8_t> narrow = anim_check::PatternFrame(12, 8, 3, false);
  // The picture has pixels this time, but at 12 x 8 it does not match the 16 x 8 canvas given to
  // Begin.
  pipeline.PreparePicture(12, 8, 1);
  WebPPictureImportRGBA(&pipeline.picture(), narrow.data(), 12 * 4);
  EXPECT_FALSE(pipeline.AddFrame(150, &config));
  pipeline.PreparePicture(16, 8, 1);
  WebPPictureImportRGBA(&pipeline.picture(), second.data(), 16 * 4);
  EXPECT_TRUE(pipeline.AddFrame(200, &config));
  pipeline.Close(300);
  ASSERT_EQ(pipeline.Finish(dir.WideFile("a.webp").c_str(), 0), AnimStep::Done);

  const anim_check::Animation animation = anim_check::DecodeWebP(dir.File("a.webp"));
  ASSERT_EQ(animation.frames.size(), 2u);
  EXPECT_EQ(animation.frames[0].rgba, first);
  // The frames meant for 100 and 150 ms were left out, so the first one stays until the next
  // accepted start: 200 - 0 = 200 ms.
  EXPECT_EQ(animation.frames[0].durationMs, 200);
  EXPECT_EQ(animation.frames[1].rgba, second);
}

TEST(AnimPipeline, FailuresGiveTheProducersCodes) {
  TempDir dir;
  {
    AnimPipeline pipeline;  // a 0 x 0 canvas has no encoder
    EXPECT_FALSE(pipeline.Begin(0, 0));
    // Close must be harmless after a failed Begin, so that a producer can run through the same
    // steps and learn of the failure from Finish.
    pipeline.Close(0);
    EXPECT_EQ(pipeline.Finish(dir.WideFile("a.webp").c_str(), 0), AnimStep::AssemblyFailed);
  }
  EXPECT_EQ(MakeAnimation(Wide(dir.File("missing/a.webp")), {0, 50}, 100, 0), AnimStep::WriteFailed);
  // This is the path given to Finish in the block above: a failed assembly must not create the
  // file.
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("a.webp")));

  // Each producer has result numbers of its own. AnimFinishCodes holds them in the order done,
  // assembly failed, empty result, write failed, and turns an AnimStep into the matching one. The
  // order of the initialisers therefore matters.
  enum class Producer { Written = 1, AssemblyFailed = -9, EmptyResult = -10, WriteFailed = -11 };
  constexpr AnimFinishCodes<Producer> codes = {Producer::Written, Producer::AssemblyFailed, Producer::EmptyResult,
                                               Producer::WriteFailed};
  EXPECT_EQ(codes(AnimStep::Done), Producer::Written);
  EXPECT_EQ(codes(AnimStep::AssemblyFailed), Producer::AssemblyFailed);
  EXPECT_EQ(codes(AnimStep::EmptyResult), Producer::EmptyResult);
  EXPECT_EQ(codes(AnimStep::WriteFailed), Producer::WriteFailed);
}

// A frame the encoder refuses is reported with libwebp's own reason; one the
// pipeline keeps from the encoder has none to report.
TEST(AnimPipeline, EncoderRefusalsAreReportedInLibwebpsWords) {
  WebPConfig config;
  WebPConfigInit(&config);
  AnimPipeline pipeline;
  ASSERT_TRUE(pipeline.Begin(16, 8));
  const std::vector<uint8_t> pixels = anim_check::PatternFrame(16, 8, 1, false);
  // The source rows are always 16 pixels long. With a width of 12 the import takes the first 12
  // pixels of each row and the stride of 64 bytes skips the rest.
  auto add = [&](int width, int32_t timestamp) {
    pipeline.PreparePicture(width, 8, 1);
    WebPPictureImportRGBA(&pipeline.picture(), pixels.data(), 16 * 4);
    return pipeline.AddFrame(timestamp, &config);
  };
  ASSERT_TRUE(add(16, 100));
  testing::internal::CaptureStdout();
  // libwebp requires timestamps that do not go backwards, so 50 after 100 is refused by the
  // encoder itself.
  EXPECT_FALSE(add(16, 50));  // before the frame already added
  pipeline.ReportEncoderError();
  const std::string refused = testing::internal::GetCapturedStdout();
  EXPECT_NE(refused.find(") WebPAnimEncoderGetError(encoder_) = ERROR adding frame: "), std::string::npos) << refused;
  // The first line break found is also the end of the text, so exactly one line was printed.
  EXPECT_EQ(refused.find("\r\n"), refused.size() - 2) << refused;

  testing::internal::CaptureStdout();
  EXPECT_FALSE(add(12, 200));  // another size: never handed to the encoder
  pipeline.ReportEncoderError();
  // The reason for the earlier refusal must not be printed again for a frame the encoder never
  // saw.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Assembly and write as two steps, with other work between them: the file is
// the one Finish writes, and a write without assembled bytes writes nothing.
TEST(AnimPipeline, AssemblyAndWriteAsSeparateSteps) {
  TempDir dir;
  // The file written in one go is the reference. The steps below use the same patterns, start
  // times, closing time and loop count, since the two files are compared byte for byte.
  ASSERT_EQ(MakeAnimation(dir.WideFile("whole.webp"), {0, 100}, 300, 4), AnimStep::Done);

  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  AnimPipeline pipeline;
  ASSERT_TRUE(pipeline.Begin(16, 8));
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> pixels = anim_check::PatternFrame(16, 8, i, false);
    pipeline.PreparePicture(16, 8, 1);
    WebPPictureImportRGBA(&pipeline.picture(), pixels.data(), 16 * 4);
    ASSERT_TRUE(pipeline.AddFrame(i * 100, &config));
  }
  pipeline.Close(300);
  ASSERT_EQ(pipeline.AssembleWithLoopCount(4), AnimStep::Done);
  // The encoder is given up once the bytes are assembled, so no frame can be added after this
  // step.
  EXPECT_FALSE(pipeline.hasEncoder());
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("split.webp")));
  ASSERT_EQ(pipeline.WriteAssembled(dir.WideFile("split.webp").c_str()), AnimStep::Done);
  EXPECT_EQ(kestrin_test::ReadBytes(dir.File("split.webp")), kestrin_test::ReadBytes(dir.File("whole.webp")));
  // The first write used up the assembled bytes, so a second one finds nothing and must not create
  // an empty file.
  EXPECT_EQ(pipeline.WriteAssembled(dir.WideFile("again.webp").c_str()), AnimStep::EmptyResult);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("again.webp")));
}

}  // namespace
