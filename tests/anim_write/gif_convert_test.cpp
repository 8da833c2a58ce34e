// WebP_ConvertGIF2WebP through the exported interface.
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <string>
#include <vector>

#include "anim_check.h"
#include "kestrin_anim_write.h"
#include "anim_timeline.h"
#include "oversized_claims.h"
#include "test_support.h"

namespace {

using kestrin_test::TempDir;
using kestrin_test::Wide;

auto* ConvertGif() { return KESTRIN_EXPORT(WebP_ConvertGIF2WebP); }


// The callback takes no user pointer, so what it saw is kept here. A test clears it before each
// run it wants to inspect.
std::vector<int32_t> progressSeen;
int32_t stopAfter = 0;  // calls answered with 1 before a 0; 0 = never stop
// The percentage is stored before the count is compared, so with stopAfter = 1 the very first call
// already returns 0, and with 3 the third does.
int32_t RecordProgress(int32_t percent, int32_t) {
  progressSeen.push_back(percent);
  return stopAfter != 0 && static_cast<int32_t>(progressSeen.size()) >= stopAfter ? 0 : 1;
}

// The strings made by Wide live until the end of the full expression, so the pointers taken from
// them stay valid for the whole conversion.
int32_t Convert(const std::string& input, const std::string& output, int32_t loopCount, WebPConfig* config,
                ProgressCallback progress = nullptr) {
  return ConvertGif()(Wide(input).c_str(), Wide(output).c_str(), loopCount, config, progress);
}

// Every shown frame equals ImageMagick's coalesced frame, and lasts the GIF's
// delay (an entry of 0 is shown for 100 ms).
class GifShared : public kestrin_test::ToolkitSuite, public testing::WithParamInterface<const char*> {
};

// The conversion is lossless so that the decoded output can be compared with ImageMagick's frames
// pixel by pixel. The comparison returns a text describing the difference, and an empty text means
// the two timelines agree.
TEST_P(GifShared, LosslessFramesMatchTheCoalescedGif) {
  KESTRIN_REQUIRE_SHARED(input, std::string("gif/") + GetParam());
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  ASSERT_EQ(Convert(input, dir.File("out.webp"), 0, &config), 1);
  const anim_check::Animation reference = anim_check::CoalesceWithImageMagick(input, 100);
  const anim_check::Animation output = anim_check::DecodeWebP(dir.File("out.webp"));
  EXPECT_EQ(anim_check::CompareTimelines(reference, output), "");
}

INSTANTIATE_TEST_SUITE_P(Files, GifShared,
                         testing::Values("beacon_delay0.gif", "delay1_delay10000_lct.gif",
                                         "dispose_bg_transparency_varied_delays.gif", "dispose_prev_delay0_lct.gif",
                                         "first_frame_restoreprev.gif",
                                         "gif87a_no_gct_dispose_bg.gif", "interlaced_anim_lct.gif",
                                         "mixed_disposal_1_2_3_lct.gif", "muybridge_380f_small_delays.gif",
                                         "red_blue_loop2_transparent.gif", "restoreprev_transparent.gif"));

class GifConvert : public kestrin_test::ToolkitSuite {};

// The first frame lies wholly outside the screen, so it shows nothing; the
// others reach past the edge and are cut there. ImageMagick refuses to read
// that first frame, so the reference is the clear screen followed by its
// coalescing of the rest.
TEST_F(GifConvert, FramesOutsideTheScreenAreCut) {
  KESTRIN_REQUIRE_SHARED(input, "gif/frames_out_of_bounds.gif");
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  ASSERT_EQ(Convert(input, dir.File("out.webp"), 0, &config), 1);
  anim_check::Animation reference = anim_check::CoalesceWithImageMagick(input, 100, "1-3");
  // The blank frame below is sized from the reference's width and height, so the reference has to
  // be good before they are used.
  ASSERT_TRUE(reference.ok);
  // Puts the clear screen in front: width * height * 4 zero bytes, which is transparent black in
  // RGBA, shown for 1000 ms. The cast comes first so that the product is worked out in size_t.
  reference.frames.insert(reference.frames.begin(),
                          {std::vector<uint8_t>(static_cast<size_t>(reference.width) * reference.height * 4, 0), 1000});
  EXPECT_EQ(anim_check::CompareTimelines(reference, anim_check::DecodeWebP(dir.File("out.webp"))), "");
}

TEST_F(GifConvert, WritesTheCallersLoopCountNotTheGifs) {
  KESTRIN_REQUIRE_SHARED(input, "gif/red_blue_loop2_transparent.gif");
  struct Case {
    int32_t given;
    uint32_t written;
  };
  // WebP stores the loop count in 16 bits and reads 0 as endless. 3 passes through, while 65536
  // does not fit and is written as 0. A plain cut to 16 bits would turn -1 into 65535, so the 0
  // expected there shows that negative counts are handled on their own.
  for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{3, 3}, Case{65536, 0}}) {
    TempDir dir;
    WebPConfig config = kestrin_test::LosslessExactConfig();
    ASSERT_EQ(Convert(input, dir.File("out.webp"), c.given, &config), 1);
    EXPECT_EQ(anim_check::DecodeWebP(dir.File("out.webp")).loopCount, c.written) << "loop count " << c.given;
  }
}

TEST_F(GifConvert, ReportsProgressAfterEachFrame) {
  KESTRIN_REQUIRE_SHARED(four, "gif/red_blue_loop2_transparent.gif");
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  TempDir dir;
  const std::string three = dir.File("three.gif");
  // ImageMagick takes the delay in hundredths of a second, so 7 becomes the 70 ms checked at the
  // end.
  ASSERT_TRUE(kestrin_test::Run("/usr/bin/convert -delay 7 -size 8x6 xc:red xc:lime xc:blue '" + three + "'"));
  WebPConfig config = kestrin_test::LosslessExactConfig();

  progressSeen.clear();
  // With 0 the callback keeps answering 1, so both conversions below run through to their last
  // frame.
  stopAfter = 0;
  ASSERT_EQ(Convert(four, dir.File("a.webp"), 0, &config, RecordProgress), 1);
  // Four frames give a quarter each, and the report comes after the frame is done: the first value
  // is 25 rather than 0, and the last is 100.
  EXPECT_EQ(progressSeen, (std::vector<int32_t>{25, 50, 75, 100}));

  progressSeen.clear();
  ASSERT_EQ(Convert(three, dir.File("b.webp"), 0, &config, RecordProgress), 1);
  // Thirds show the rounding to whole percent: 33.3 becomes 33 and 66.7 becomes 67.
  EXPECT_EQ(progressSeen, (std::vector<int32_t>{33, 67, 100}));
  const anim_check::Animation output = anim_check::DecodeWebP(dir.File("b.webp"));
  ASSERT_EQ(output.frames.size(), 3u);
  EXPECT_EQ(output.frames[2].durationMs, 70);
}

TEST_F(GifConvert, CallbackReturningZeroEndsAfterThatFrame) {
  KESTRIN_REQUIRE_SHARED(input, "gif/red_blue_loop2_transparent.gif");
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  progressSeen.clear();
  // Makes the callback answer 0 at its first report, when one of the four frames has been added.
  stopAfter = 1;
  // Stopping early is not an error: the call still returns 1 and the output holds the frames added
  // so far.
  ASSERT_EQ(Convert(input, dir.File("out.webp"), 0, &config, RecordProgress), 1);
  // The counter is a global shared by the tests, so it is put back to "never stop" as soon as the
  // call is over.
  stopAfter = 0;
  EXPECT_EQ(progressSeen, (std::vector<int32_t>{25}));

  anim_check::Animation reference = anim_check::CoalesceWithImageMagick(input, 100);
  ASSERT_TRUE(reference.ok);
  // Only the first coalesced frame can be in the output, so the reference is cut down to it.
  reference.frames.resize(1);
  // The expected duration is taken from the written file and not from the coalesced GIF, so the
  // comparison below bears on the pixels rather than on the GIF's own delay.
  reference.frames[0].durationMs = anim_check::SingleFrameDuration(dir.File("out.webp"), 100);
  const anim_check::Animation output = anim_check::DecodeWebP(dir.File("out.webp"));
  ASSERT_EQ(output.frames.size(), 1u);
  EXPECT_EQ(anim_check::CompareTimelines(reference, output), "");
}

TEST_F(GifConvert, LossyConversionKeepsTheTimeline) {
  KESTRIN_REQUIRE_SHARED(input, "gif/dispose_bg_transparency_varied_delays.gif");
  TempDir dir;
  WebPConfig config;
  WebPConfigInit(&config);
  ASSERT_EQ(Convert(input, dir.File("out.webp"), 0, &config), 1);
  const anim_check::Animation output = anim_check::DecodeWebP(dir.File("out.webp"));
  ASSERT_TRUE(output.ok);
  // The durations are added up instead of being compared one by one, because the WebP encoder may
  // merge frames that look alike into one longer frame. The total has to survive that: 440
  // hundredths of a second are 4400 ms.
  int total = 0;
  for (const anim_check::Frame& frame : output.frames) total += frame.durationMs;
  EXPECT_EQ(total, 4400);  // 200+20+20+50+10+50+10+50+10+20 hundredths
  EXPECT_EQ(output.width, 38);
  EXPECT_EQ(output.height, 32);
}

// Pages without a frame-delay item are shown 100 ms each.
TEST_F(GifConvert, MultiPageTiffGetsADefaultDelay) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  TempDir dir;
  const std::string tiff = dir.File("pages.tif");
  ASSERT_TRUE(kestrin_test::Run("/usr/bin/convert -size 12x10 xc:red xc:lime xc:blue -alpha on '" + tiff + "'"));
  WebPConfig config = kestrin_test::LosslessExactConfig();
  ASSERT_EQ(Convert(tiff, dir.File("out.webp"), 0, &config), 1);
  const anim_check::Animation output = anim_check::DecodeWebP(dir.File("out.webp"));
  ASSERT_EQ(output.frames.size(), 3u);
  for (const anim_check::Frame& frame : output.frames) EXPECT_EQ(frame.durationMs, 100);
  // Byte 1 is the green channel of the top left pixel. It is 255 for lime and 0 for red and blue,
  // so this also proves that the pages kept their order.
  EXPECT_EQ(output.frames[1].rgba[1], 255);  // the second page is green
}

TEST_F(GifConvert, RefusesBadArgumentsAndInputs) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  TempDir dir;
  // Each input breaks one condition: the single GIF and the PNG have only one frame, and the wide
  // GIF has two frames but is too wide. The file two.gif, written below, is a good animation, so
  // that refusals using it can only come from the other arguments.
  const std::string single = dir.File("single.gif"), png = dir.File("plain.png"), wide = dir.File("wide.gif");
  ASSERT_TRUE(kestrin_test::Run("/usr/bin/convert -size 8x8 xc:red '" + single + "'"));
  ASSERT_TRUE(kestrin_test::Run("/usr/bin/convert -size 8x8 xc:red '" + png + "'"));
  // 16384 is one more than 16383, the longest side WebP can hold, while the height of 1 and the
  // two frames are acceptable.
  kestrin_test::WriteBytes(wide, kestrin_test::oversized::GifOfDots(16384, 1, 2));
  const std::string two = dir.File("two.gif");
  ASSERT_TRUE(kestrin_test::Run("/usr/bin/convert -delay 5 -size 8x8 xc:red xc:blue '" + two + "'"));
  const std::string out = dir.File("out.webp");
  WebPConfig config = kestrin_test::LosslessExactConfig();
  WebPConfig invalid = kestrin_test::LosslessExactConfig();
  // libwebp accepts methods 0 to 6, so this configuration fails its validation although all other
  // fields are good.
  invalid.method = 9;

  // A null path and an empty one give the same code: -1 for the input and -2 for the output. These
  // calls use the export directly because Convert cannot pass a null path.
  EXPECT_EQ(ConvertGif()(nullptr, Wide(out).c_str(), 0, &config, nullptr), -1);
  EXPECT_EQ(ConvertGif()(u"", Wide(out).c_str(), 0, &config, nullptr), -1);
  EXPECT_EQ(ConvertGif()(Wide(two).c_str(), nullptr, 0, &config, nullptr), -2);
  EXPECT_EQ(ConvertGif()(Wide(two).c_str(), u"", 0, &config, nullptr), -2);
  EXPECT_EQ(Convert(dir.File("missing.gif"), out, 0, &config), -4);
  EXPECT_EQ(Convert(single, out, 0, &config), -5);
  EXPECT_EQ(Convert(png, out, 0, &config), -5);
  EXPECT_EQ(Convert(wide, out, 0, &config), -6);
  // A missing configuration and one that fails validation share the code -7.
  EXPECT_EQ(Convert(two, out, 0, nullptr), -7);
  EXPECT_EQ(Convert(two, out, 0, &invalid), -7);
  // Checked before the last call: none of the refusals above may leave a file at the output path.
  EXPECT_FALSE(kestrin_test::PathExists(out));
  // Everything is valid here except the folder, which does not exist, so the conversion fails only
  // when the file is to be written.
  EXPECT_EQ(Convert(two, dir.File("no/such/folder/out.webp"), 0, &config), -11);
}

TEST_F(GifConvert, EndsItsGdiplusSessionOnEveryReturn) {
  KESTRIN_REQUIRE_SHARED(input, "gif/beacon_delay0.gif");
  TempDir dir;
  kestrin_test::WriteText(dir.File("text.gif"), "no image");
  // If GDI+ were already running at this point, the checks below could not tell a session left
  // open by the converter from an older one.
  ASSERT_FALSE(anim_check::GdiplusRunning());
  WebPConfig config = kestrin_test::LosslessExactConfig();
  // The four calls leave the converter by different ways: a missing file, a file that is no image,
  // a readable GIF with no configuration, and a full conversion. The session is looked at after
  // each, since an exit that skipped the shutdown would only show there.
  EXPECT_EQ(Convert(dir.File("missing.gif"), dir.File("out.webp"), 0, &config), -4);
  EXPECT_FALSE(anim_check::GdiplusRunning());
  EXPECT_EQ(Convert(dir.File("text.gif"), dir.File("out.webp"), 0, &config), -4);
  EXPECT_FALSE(anim_check::GdiplusRunning());
  EXPECT_EQ(Convert(input, dir.File("out.webp"), 0, nullptr), -7);
  EXPECT_FALSE(anim_check::GdiplusRunning());
  EXPECT_EQ(Convert(input, dir.File("out.webp"), 0, &config), 1);
  EXPECT_FALSE(anim_check::GdiplusRunning());
}

// A GIF of 108 bytes claiming three frames over 16383 x 16383 took 40 s and
// 6.4 GB to convert; one of 23 KB with 1000 such frames, hours. GDI+ refuses
// both at once; a GIF whose size pays for its frames converts.
TEST_F(GifConvert, ClaimsBeyondWhatTheFileCanDescribeAreNotLoadable) {
  using kestrin_test::oversized::GifOfDots;
  TempDir dir;
  WebPConfig config = kestrin_test::LosslessExactConfig();
  // The claims differ widely in size: three frames of 16383 x 16383 come to about 805 million
  // pixels, while 100 frames of 640 x 480 come to about 31 million. The last case shows that many
  // frames alone are no reason to refuse a file.
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t result;
  } cases[] = {
      {"16383 x 16383, 3 frames", GifOfDots(16383, 16383, 3), -4},
      {"16383 x 16383, 1000 frames", GifOfDots(16383, 16383, 1000), -4},
      {"640 x 480, 100 frames", GifOfDots(640, 480, 100), 1},
  };
  for (const auto& c : cases) {
    kestrin_test::WriteBytes(dir.File("claim.gif"), c.bytes);
    EXPECT_EQ(Convert(dir.File("claim.gif"), dir.File("out.webp"), 0, &config), c.result)
        << c.name << ", " << c.bytes.size() << " bytes";
  }
}

// A cut-off file never crashes; what GDI+ still reads of it is converted.
TEST_F(GifConvert, TruncatedGifFailsCleanly) {
  KESTRIN_REQUIRE_SHARED(input, "gif/mixed_disposal_1_2_3_lct.gif");
  TempDir dir;
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(input);
  WebPConfig config = kestrin_test::LosslessExactConfig();
  // 13 bytes are just the GIF signature and the logical screen descriptor, so no frame is left.
  // The cuts at one and two thirds can fall inside a frame, and the last one takes away only the
  // final two bytes, the trailer among them.
  for (size_t keep : {size_t{13}, bytes.size() / 3, bytes.size() * 2 / 3, bytes.size() - 2}) {
    kestrin_test::WriteBytes(dir.File("cut.gif"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep));
    const int32_t result = Convert(dir.File("cut.gif"), dir.File("out.webp"), 0, &config);
    // How much GDI+ can still read depends on where the cut falls, so three results are allowed:
    // converted, not loadable (-4), or fewer than two frames (-5). Any other code is a failure.
    EXPECT_TRUE(result == 1 || result == -4 || result == -5) << keep << " bytes: " << result;
    // A call that claims success must have left a file that decodes, however short the input was.
    if (result == 1) {
      EXPECT_TRUE(anim_check::DecodeWebP(dir.File("out.webp")).ok) << keep << " bytes";
    }
  }
}

}  // namespace
