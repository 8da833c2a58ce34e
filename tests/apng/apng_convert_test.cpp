/*
 * Runs the exported APNG to WebP converter on real files and checks its return code, its standard
 * output and the WebP it leaves. Inputs are assembled chunk by chunk, taken from the shared
 * samples or produced by command-line tools, and written to a temporary directory. The result is
 * decoded again and compared either with literal values or with the frames that apngdis or
 * ImageMagick compose from the same animation. The progress test passes its state through two
 * globals, which have to be set before the conversion starts.
 */
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <string>
#include <vector>

#include "png_builder.h"
#include "apng_check.h"
#include "kestrin_anim_write.h"
#include "anim_timeline.h"
#include "oversized_claims.h"
#include "test_support.h"

namespace {

using namespace apng_test;
using namespace kestrin_test::png;
using kestrin_test::TempDir;
using kestrin_test::Wide;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using ConvertFn = decltype(WebP_ConvertAPNG2WebP);

ConvertFn* Convert() { return KESTRIN_EXPORT(WebP_ConvertAPNG2WebP); }


// Takes the configuration by value, so whatever the converter writes into it stays in this copy. A
// test that wants to see such a change has to call `Convert()` with its own struct.
int32_t ConvertFile(const std::string& in, const std::string& out, WebPConfig config, int32_t loopCount = 0,
                    uint16_t defaultDenominator = 100, ProgressCallback progress = nullptr) {
  return Convert()(Wide(in).c_str(), Wide(out).c_str(), loopCount, defaultDenominator, &config, progress);
}

// Four 8 x 4 frames: a full red one from IDAT, then three sub-frames that
// change a region over the frame before, with every dispose and blend op.
std::vector<uint8_t> FourFrameApng(uint16_t lastDelayDen = 100) {
  // fcTL and fdAT share one run of sequence numbers, here 0 to 6. The `Fctl` arguments are
  // sequence, width, height, x, y, delay numerator and denominator, dispose op and blend op. The
  // delays 10, 20, 30 and 4 over 100 make 100, 200, 300 and 40 ms; tests below rely on these
  // numbers and on the order of the chunks.
  return BuildPng({
      Ihdr(8, 4, 8, 6), Actl(4, 0),
      Fctl(0, 8, 4, 0, 0, 10, 100, 0, 0), Idat(ImageData(Solid(8, 4, 0xFF0000FFu), 8, 4, 4)),
      Fctl(1, 4, 2, 2, 1, 20, 100, 2, 1), Fdat(2, ImageData(Solid(4, 2, 0x0000FF80u), 4, 2, 4)),
      Fctl(3, 2, 2, 6, 2, 30, 100, 1, 0), Fdat(4, ImageData(Solid(2, 2, 0x00FF0040u), 2, 2, 4)),
      Fctl(5, 3, 1, 0, 0, 4, lastDelayDen, 0, 1), Fdat(6, ImageData(Solid(3, 1, 0xFFFFFFFFu), 3, 1, 4)),
      Iend(),
  });
}

class ConvertApng : public kestrin_test::ToolkitSuite {};

TEST_F(ConvertApng, ArgumentAndFileFailuresHaveTheirCodes) {
  ConvertFn* convert = Convert();
  ASSERT_NE(convert, nullptr);
  TempDir dir;
  const std::string good = dir.File("good.png");
  kestrin_test::WriteBytes(good, FourFrameApng());
  const std::string plain = dir.File("plain.png");
  kestrin_test::WriteBytes(plain, BuildPng({Ihdr(8, 4, 8, 6), Idat(ImageData(Solid(8, 4, 0xFFu), 8, 4, 4)), Iend()}));
  const std::string oneFrame = dir.File("one.png");
  kestrin_test::WriteBytes(oneFrame, BuildPng({Ihdr(8, 4, 8, 6), Actl(1, 0), Fctl(0, 8, 4, 0, 0, 1, 1, 0, 0),
                                               Idat(ImageData(Solid(8, 4, 0xFFu), 8, 4, 4)), Iend()}));
  // Two fcTL chunks, but nothing GDI+ can read.
  std::vector<uint8_t> notPng = FourFrameApng();
  // Spoils the `P` of the PNG signature and leaves the chunks intact, so the frame count still
  // passes and the failure comes from loading the image.
  notPng[1] = 'X';
  const std::string unreadable = dir.File("unreadable.png");
  kestrin_test::WriteBytes(unreadable, notPng);
  const std::string wide = dir.File("wide.png");
  // One pixel wider than the 16383 that WebP allows. The second fcTL is there only to get past the
  // check that refuses files with fewer than two, which would answer -5 before the width is looked
  // at.
  kestrin_test::WriteBytes(wide, BuildPng({Ihdr(16384, 1, 8, 6), Fctl(0, 16384, 1, 0, 0, 1, 1, 0, 0),
                                           Idat(ImageData(Solid(16384, 1, 0xFFu), 16384, 1, 4)),
                                           Fctl(1, 1, 1, 0, 0, 1, 1, 0, 0), Iend()}));
  const std::u16string out = dir.WideFile("out.webp");
  const std::u16string goodWide = Wide(good);

  WebPConfig config = kestrin_test::LosslessExactConfig();
  struct Case {
    const char* name;
    const char16_t* input;
    const char16_t* output;
    WebPConfig* config;
    int32_t expected;
  };
  const std::u16string missing = dir.WideFile("missing.png"), plainWide = Wide(plain),
                       oneWide = Wide(oneFrame), unreadableWide = Wide(unreadable), wideWide = Wide(wide);
  WebPConfig invalid = kestrin_test::LosslessExactConfig();
  // libwebp accepts a quality from 0 to 100.
  invalid.quality = 150;
  // Each row spoils one argument or one property of the file and leaves the rest valid, so the
  // code can only come from that one. Null and empty strings share a code, and so do a file
  // without fcTL and a file with one.
  const Case cases[] = {
      {"null input", nullptr, out.c_str(), &config, -1},
      {"empty input", u"", out.c_str(), &config, -1},
      {"null output", goodWide.c_str(), nullptr, &config, -2},
      {"empty output", goodWide.c_str(), u"", &config, -2},
      {"missing input", missing.c_str(), out.c_str(), &config, -4},
      {"plain PNG", plainWide.c_str(), out.c_str(), &config, -5},
      {"one fcTL", oneWide.c_str(), out.c_str(), &config, -5},
      {"not an image", unreadableWide.c_str(), out.c_str(), &config, -6},
      {"16384 wide", wideWide.c_str(), out.c_str(), &config, -7},
      {"null config", goodWide.c_str(), out.c_str(), nullptr, -9},
      {"invalid config", goodWide.c_str(), out.c_str(), &invalid, -9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert(c.input, c.output, 0, 100, c.config, nullptr), c.expected) << c.name;
    // The rows share one output path, so a file left behind by a failed conversion would show up
    // here.
    EXPECT_FALSE(kestrin_test::PathExists(dir.File("out.webp"))) << c.name;
  }
  // Input and configuration are good here, so the failure is that of writing to a directory that
  // does not exist.
  EXPECT_EQ(convert(goodWide.c_str(), u"/nonexistent-dir/out.webp", 0, 100, &config, nullptr), -13);
}

// An APNG of 34 KB whose 500 frames each recompose a 4096 x 4096 canvas
// (1-bit, so its default image deflates small) took minutes; it is refused as
// unloadable at once. One whose size pays for its frames converts.
TEST_F(ConvertApng, ClaimsBeyondWhatTheFileCanDescribeAreNotLoadable) {
  using kestrin_test::oversized::ApngOfDots;
  TempDir dir;
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t result;
  } cases[] = {
      {"4096 x 4096, 500 frames", ApngOfDots(4096, 500), -6},
      {"1024 x 1024, 30 frames", ApngOfDots(1024, 30), 1},
  };
  for (const auto& c : cases) {
    // Both rounds use the same two paths; the refused claim comes first, so the second result
    // cannot rest on an earlier success.
    kestrin_test::WriteBytes(dir.File("claim.png"), c.bytes);
    EXPECT_EQ(ConvertFile(dir.File("claim.png"), dir.File("out.webp"), kestrin_test::LosslessExactConfig()), c.result)
        << c.name << ", " << c.bytes.size() << " bytes";
  }
}

TEST_F(ConvertApng, LosslessWithoutNearLosslessGetsExact) {
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.png"), FourFrameApng());
  WebPConfig config = kestrin_test::LosslessExactConfig();
  config.exact = 0;
  config.near_lossless = 0;
  EXPECT_EQ(ConvertFile(dir.File("in.png"), dir.File("a.webp"), config), 1);
  // `ConvertFile` would hide the change, so the export is called directly on `copy`. With
  // `near_lossless` at 0 the converter sets `exact` to 1 in the caller's own struct; with 100,
  // further down, it leaves `exact` at 0.
  WebPConfig copy = config;
  EXPECT_EQ(Convert()(Wide(dir.File("in.png")).c_str(), Wide(dir.File("a.webp")).c_str(), 0, 100, &copy, nullptr), 1);
  EXPECT_EQ(copy.exact, 1);
  WebPConfig untouched = kestrin_test::LosslessExactConfig();
  untouched.exact = 0;  // near_lossless stays 100
  EXPECT_EQ(Convert()(Wide(dir.File("in.png")).c_str(), Wide(dir.File("b.webp")).c_str(), 0, 100, &untouched,
                      nullptr),
            1);
  EXPECT_EQ(untouched.exact, 0);
}

// Region updates, every dispose and blend op: each shown frame must be what
// apngdis composes, for as long as the APNG says.
TEST_F(ConvertApng, FramesAreComposedAsApngdisComposesThem) {
  KESTRIN_REQUIRE_PROGRAM("apngdis");
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.png"), FourFrameApng());
  ASSERT_EQ(ConvertFile(dir.File("in.png"), dir.File("out.webp"), kestrin_test::LosslessExactConfig()), 1);
  Animation ours = DecodeWebP(dir.File("out.webp"));
  // apngdis unpacks into the directory that already holds `in.png` and `out.webp`; neither name
  // has the form f-number-png, so they are not taken for frames.
  Animation reference = ApngdisReference(dir.File("in.png"), dir.path());
  EXPECT_EQ(CompareTimelines(reference, ours), "");
  ASSERT_EQ(ours.frames.size(), 4u);
  // The delays are also checked as plain numbers, so this part does not depend on how the
  // reference was read.
  const int durations[] = {100, 200, 300, 40};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ours.frames[i].durationMs, durations[i]) << i;
}

TEST_F(ConvertApng, SharedApngsMatchApngdis) {
  KESTRIN_REQUIRE_PROGRAM("apngdis");
  const char* files[] = {
      "red_blue_offsets_plays3.png", "muybridge_gray_trns_15f.png", "palette_trns_101f_offsets.png",
      "palette2_trns_idat_hidden.png", "dispose_prev_region.png", "dispose_bg_region.png",
      "dispose_prev_subframes_delay0.png", "dispose_prev_first_frame.png", "delay_zero_num_den.png",
      "blend_over_128f_near_transparent.png", "idat_hidden_offset_frame.png",
  };
  for (const char* name : files) {
    KESTRIN_REQUIRE_SHARED(path, std::string("apng/") + name);
    // A new directory for each sample, because `ApngdisReference` picks up every numbered frame it
    // finds; leftovers of a longer animation would otherwise join the next one.
    TempDir dir;
    CaptureStdout();
    int32_t result = ConvertFile(path, dir.File("out.webp"), kestrin_test::LosslessExactConfig());
    // The capture ends before the first assertion that can leave the test. GoogleTest allows one
    // stdout capture at a time, so one left open would abort the next `CaptureStdout`.
    std::string lines = GetCapturedStdout();
    ASSERT_EQ(result, 1) << name;
    EXPECT_EQ(lines, "") << name;
    EXPECT_EQ(CompareTimelines(ApngdisReference(path, dir.path()), DecodeWebP(dir.File("out.webp"))), "") << name;
  }
}

}  // namespace

namespace {

// The callback has no parameter for user data, so the test hands over its vector and its stop
// switch here. `progressSeen` has to point to a live vector before `RecordProgress` is passed to a
// conversion.
std::vector<int32_t>* progressSeen = nullptr;
int32_t stopWhenPositive = 0;

// Returning 0 asks the converter to stop, 1 to go on. With the switch set, the calls at 0 percent
// still continue, and the first positive share ends the run.
int32_t RecordProgress(int32_t percent, int32_t reserved) {
  progressSeen->push_back(percent);
  EXPECT_EQ(reserved, 0);
  return stopWhenPositive && percent > 0 ? 0 : 1;
}

// Progress follows the chunks: after each one, the share of fcTL chunks whose
// frame has been emitted; the last frame goes out at IEND, after which no call
// is made.
TEST_F(ConvertApng, ProgressAfterEveryChunkAndStopOnZero) {
  // Traced for four fcTL chunks: the second one sends out the first frame, so the value becomes 1
  // of 4, or 25, and stays there for the fdAT that follows. Ten chunks come before IEND, which
  // makes ten calls and a last value of 75.
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.png"), FourFrameApng());
  std::vector<int32_t> seen;
  progressSeen = &seen;
  stopWhenPositive = 0;
  ASSERT_EQ(ConvertFile(dir.File("in.png"), dir.File("all.webp"), kestrin_test::LosslessExactConfig(), 0, 100, RecordProgress), 1);
  // IHDR acTL fcTL IDAT | fcTL fdAT | fcTL fdAT | fcTL fdAT
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 0, 0, 25, 25, 50, 50, 75, 75}));

  seen.clear();
  stopWhenPositive = 1;
  // Stopping is not a failure: the result is still 1, and the file holds what was emitted up to
  // then.
  ASSERT_EQ(ConvertFile(dir.File("in.png"), dir.File("one.webp"), kestrin_test::LosslessExactConfig(), 0, 100, RecordProgress), 1);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 0, 0, 25}));
  Animation one = DecodeWebP(dir.File("one.webp"));
  ASSERT_EQ(one.frames.size(), 1u);  // the red first frame alone, a still image
  EXPECT_EQ(one.frames[0].rgba, DecodeWebP(dir.File("all.webp")).frames[0].rgba);
  // `seen` goes out of scope here, so the global must not keep pointing to it.
  progressSeen = nullptr;
}

TEST_F(ConvertApng, LoopCountIsTheCallersNotTheFiles) {
  KESTRIN_REQUIRE_SHARED(path, "apng/red_blue_offsets_plays3.png");  // plays 3
  TempDir dir;
  // The file asks for 3 plays, a number that no row expects, so a value taken from the file would
  // be noticed. WebP stores the loop count in 16 bits: 65535 is the largest that fits, and both -1
  // and 65536 are written as 0, which means endless.
  struct Case {
    int32_t given;
    uint32_t written;
  } cases[] = {{0, 0}, {-1, 0}, {2, 2}, {65535, 65535}, {65536, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(ConvertFile(path, dir.File("out.webp"), kestrin_test::LosslessExactConfig(), c.given), 1) << c.given;
    Animation animation = DecodeWebP(dir.File("out.webp"));
    EXPECT_TRUE(animation.ok);
    EXPECT_EQ(animation.loopCount, c.written) << c.given;
  }
}

TEST_F(ConvertApng, DelayDenominatorZeroUsesTheDefault) {
  TempDir dir;
  kestrin_test::WriteBytes(dir.File("in.png"), FourFrameApng(0));  // last frame 4/0
  // The last frame lasts 4/0, so the default takes the place of the denominator: 4 * 1000 / 100 is
  // 40 ms and 4 * 1000 / 1000 is 4 ms. A default of 0 is itself taken as 100, giving 40 ms again.
  struct Case {
    uint16_t defaultDenominator;
    int lastMs;
  } cases[] = {{100, 40}, {1000, 4}, {0, 40}};
  for (const Case& c : cases) {
    ASSERT_EQ(ConvertFile(dir.File("in.png"), dir.File("out.webp"), kestrin_test::LosslessExactConfig(), 0, c.defaultDenominator), 1);
    Animation animation = DecodeWebP(dir.File("out.webp"));
    ASSERT_EQ(animation.frames.size(), 4u);
    EXPECT_EQ(animation.frames[3].durationMs, c.lastMs) << c.defaultDenominator;
  }
}

TEST_F(ConvertApng, LossyConfigurationKeepsFramesAndTimes) {
  KESTRIN_REQUIRE_SHARED(path, "apng/muybridge_gray_trns_15f.png");
  TempDir dir;
  WebPConfig config;
  WebPConfigInit(&config);
  config.quality = 75;
  ASSERT_EQ(ConvertFile(path, dir.File("out.webp"), config), 1);
  Animation ours = DecodeWebP(dir.File("out.webp"));
  ASSERT_TRUE(ours.ok);
  // Lossy pixels need not equal the source, so the test looks only at the number of frames and
  // their total time.
  int total = 0;
  for (const Frame& frame : ours.frames) total += frame.durationMs;
  EXPECT_EQ(ours.frames.size(), 15u);
  EXPECT_EQ(total, 1500);
  EXPECT_EQ(config.exact, 0);
}

// Broken files: the frames before the damage are written, with a line saying
// where it is; nothing crashes or leaks (run under ASan).
TEST_F(ConvertApng, DamagedFilesKeepTheFramesBeforeTheDamage) {
  TempDir dir;
  std::vector<uint8_t> whole = FourFrameApng();
  struct Case {
    const char* name;
    size_t keep;
    size_t frames;
    bool line;
  };
  // `keep` is the number of bytes left from the start. IEND takes 12 bytes: length, type and CRC
  // of 4 each. Dropping 6 leaves half of the type, so IEND is never seen and the fourth frame,
  // which waits for it, is lost. Dropping 2 harms only the CRC, and all four frames come out. In
  // the first row the third frame's data is incomplete, so just the two before it remain.
  const Case cases[] = {
      {"cut in the third frame", whole.size() - 90, 2, true},
      {"cut in the type of IEND", whole.size() - 6, 3, false},  // ends like a file without IEND
      {"cut in the CRC of IEND", whole.size() - 2, 4, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + c.keep);
    kestrin_test::WriteBytes(dir.File("in.png"), bytes);
    CaptureStdout();
    int32_t result = ConvertFile(dir.File("in.png"), dir.File("out.webp"), kestrin_test::LosslessExactConfig());
    std::string lines = GetCapturedStdout();
    EXPECT_EQ(result, 1) << c.name;
    // Compares in both directions: the line has to appear for the first row and has to be absent
    // for the other two.
    EXPECT_EQ(lines.find("Invalid chunk size at position ") != std::string::npos, c.line) << c.name << lines;
    EXPECT_EQ(DecodeWebP(dir.File("out.webp")).frames.size(), c.frames) << c.name;
  }
}

TEST_F(ConvertApng, UndecodableFrameIsLeftOutAndItsTimeKept) {
  const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> fourByFour = ImageData(Solid(4, 4, 0x0000FFFFu), 4, 4, 4);
  // Both rows put their frame between a red one of 100 ms and a green one of 300 ms. Its own
  // 20/100 is 200 ms.
  struct Case {
    const char* name;
    RawChunk control, data;
  } cases[] = {
      {"data that does not inflate", Fctl(1, 4, 4, 0, 0, 20, 100, 0, 0), Fdat(2, garbage)},
      {"larger than any canvas", Fctl(1, 70000, 4, 0, 0, 20, 100, 0, 0), Fdat(2, fourByFour)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    kestrin_test::WriteBytes(dir.File("in.png"),
                             BuildPng({Ihdr(4, 4, 8, 6), Fctl(0, 4, 4, 0, 0, 10, 100, 0, 0),
                                       Idat(ImageData(Solid(4, 4, 0xFF0000FFu), 4, 4, 4)), c.control, c.data,
                                       Fctl(3, 4, 4, 0, 0, 30, 100, 0, 0),
                                       Fdat(4, ImageData(Solid(4, 4, 0x00FF00FFu), 4, 4, 4)), Iend()}));
    CaptureStdout();
    int32_t result = ConvertFile(dir.File("in.png"), dir.File("out.webp"), kestrin_test::LosslessExactConfig());
    std::string lines = GetCapturedStdout();
    ASSERT_EQ(result, 1) << c.name;
    // The diagnostic prints an expression, then ` = `, then its value. The expression is a string
    // literal here, so the same text appears twice, the first time in quotes.
    EXPECT_NE(lines.find("\"Error: failed to create image from memory!\" = Error: failed to create image from memory!"),
              std::string::npos)
        << c.name;
    Animation animation = DecodeWebP(dir.File("out.webp"));
    ASSERT_EQ(animation.frames.size(), 2u) << c.name;
    // 100 ms and the 200 ms of the dropped frame, so the frames after it still start on time.
    EXPECT_EQ(animation.frames[0].durationMs, 300) << c.name;  // its own time and the missing frame's
    EXPECT_EQ(animation.frames[1].durationMs, 300) << c.name;
  }
}

TEST_F(ConvertApng, FirstFrameOfAnotherSizeThanTheImageFailsAssembly) {
  TempDir dir;
  // The image is 4 x 4 but both frames are 2 x 2. IDAT comes before the first fcTL and so belongs
  // to no frame, which leaves the animation starting with a picture smaller than the image.
  kestrin_test::WriteBytes(dir.File("in.png"),
                           BuildPng({Ihdr(4, 4, 8, 6), Idat(ImageData(Solid(4, 4, 0xFFu), 4, 4, 4)),
                                     Fctl(0, 2, 2, 0, 0, 1, 10, 0, 0), Fdat(1, ImageData(Solid(2, 2, 0xFFu), 2, 2, 4)),
                                     Fctl(2, 2, 2, 0, 0, 1, 10, 0, 0), Fdat(3, ImageData(Solid(2, 2, 0xFFu), 2, 2, 4)),
                                     Iend()}));
  EXPECT_EQ(ConvertFile(dir.File("in.png"), dir.File("out.webp"), kestrin_test::LosslessExactConfig()), -11);
  EXPECT_FALSE(kestrin_test::PathExists(dir.File("out.webp")));
}

TEST_F(ConvertApng, FramesReachingPastTheCanvasAreClipped) {
  TempDir dir;
  // The second frame is 3 x 3 at (2, 3) on a 4 x 4 canvas, so only the pixels (2, 3) and (3, 3)
  // lie inside. The others have to keep the red of the first frame.
  kestrin_test::WriteBytes(dir.File("in.png"),
                           BuildPng({Ihdr(4, 4, 8, 6), Fctl(0, 4, 4, 0, 0, 1, 10, 0, 0),
                                     Idat(ImageData(Solid(4, 4, 0xFF0000FFu), 4, 4, 4)),
                                     Fctl(1, 3, 3, 2, 3, 1, 10, 0, 0),
                                     Fdat(2, ImageData(Solid(3, 3, 0x0000FFFFu), 3, 3, 4)), Iend()}));
  ASSERT_EQ(ConvertFile(dir.File("in.png"), dir.File("out.webp"), kestrin_test::LosslessExactConfig()), 1);
  Animation animation = DecodeWebP(dir.File("out.webp"));
  ASSERT_EQ(animation.frames.size(), 2u);
  const std::vector<uint8_t>& second = animation.frames[1].rgba;
  // Four bytes a pixel, four pixels a row: (2, 3) is pixel 14, its red at byte 56 and its blue at
  // byte 58. Red is tested too, because the frame below is pure red.
  auto blue = [&](int x, int y) { return second[(y * 4 + x) * 4 + 2] == 255 && second[(y * 4 + x) * 4] == 0; };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(blue(x, y), x >= 2 && y == 3) << x << "," << y;
}

// APNGs written by other tools, whose later frames update only a region.
TEST_F(ConvertApng, ApngsFromApngasmAndFfmpegMatchApngdis) {
  KESTRIN_REQUIRE_PROGRAM("apngdis");
  KESTRIN_REQUIRE_PROGRAM("apngasm");
  KESTRIN_REQUIRE_PROGRAM("ffmpeg");
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  TempDir dir;
  const std::string d = "'" + dir.path() + "'";
  // A moving square with a translucent trail over a fixed background.
  for (int i = 0; i < 6; ++i) {
    // The square is 8 pixels wide and moves 6 at a time, from 4 to 34; its last right edge is 41,
    // still within the width of 48.
    const int x = 4 + i * 6;
    ASSERT_TRUE(kestrin_test::Run("/usr/bin/convert -size 48x32 xc:'rgba(30,60,90,1)' -fill 'rgba(255,0,0,0.5)' "
                                  "-draw 'rectangle 0,0 47,5' -fill 'rgba(250,200,0,1)' -draw 'rectangle " +
                                  std::to_string(x) + ",10 " + std::to_string(x + 7) + ",20' PNG32:" + d +
                                  "/src" + std::to_string(i) + ".png"));
  }
  // The two numbers are the delay as a fraction of a second: 3/20 is 150 ms. The ffmpeg files
  // below run at 8 and 5 frames a second, which is 125 and 200 ms.
  ASSERT_TRUE(kestrin_test::Run("cd " + d + " && apngasm asm.png src*.png 3 20 -z0 >/dev/null 2>&1"));
  ASSERT_TRUE(kestrin_test::Run("ffmpeg -v error -y -framerate 8 -i " + d + "/src%d.png -plays 0 -f apng " + d +
                                "/ff.png"));
  ASSERT_TRUE(kestrin_test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=40x30:rate=5 -frames:v 6 -f apng " + d +
                                "/testsrc.png"));
  for (const char* name : {"asm.png", "ff.png", "testsrc.png"}) {
    TempDir work;
    ASSERT_EQ(ConvertFile(dir.File(name), work.File("out.webp"), kestrin_test::LosslessExactConfig()), 1) << name;
    Animation reference = ApngdisReference(dir.File(name), work.path());
    // Makes sure that apngdis delivered a real sequence, so the comparison below does not rest on
    // a nearly empty reference.
    EXPECT_GE(reference.frames.size(), 5u) << name;
    EXPECT_EQ(CompareTimelines(reference, DecodeWebP(work.File("out.webp"))), "") << name;
  }
}

}  // namespace

namespace {

// The GIF twin of red_blue_offsets_plays3, coalesced by ImageMagick: a second,
// independent reference for the same animation.
TEST_F(ConvertApng, RedBlueMatchesItsGifTwinCoalescedByImageMagick) {
  KESTRIN_REQUIRE_PROGRAM("/usr/bin/convert");
  KESTRIN_REQUIRE_SHARED(apng, "apng/red_blue_offsets_plays3.png");
  KESTRIN_REQUIRE_SHARED(gif, "gif/red_blue_loop2_transparent.gif");
  TempDir dir;
  // `-coalesce` turns the partial GIF frames into full pictures, written as `g0.png` to `g3.png`,
  // which can be compared directly with the composed WebP frames.
  ASSERT_TRUE(kestrin_test::Run("/usr/bin/convert '" + gif + "' -coalesce PNG32:'" + dir.File("g%d.png") + "'"));
  ASSERT_EQ(ConvertFile(apng, dir.File("out.webp"), kestrin_test::LosslessExactConfig()), 1);
  Animation ours = DecodeWebP(dir.File("out.webp"));
  ASSERT_EQ(ours.frames.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    uint32_t width = 0, height = 0;
    // Each picture is wrapped as an animation of one frame, and `ours` is cut down to the matching
    // one, so a mismatch names its frame. The PNG files carry no delay that is read here, so the
    // expected 100 to 400 ms are worked out from the index.
    Animation twin;
    twin.ok = true;
    twin.frames.push_back({DecodePngRgba(kestrin_test::ReadBytes(dir.File("g" + std::to_string(i) + ".png")),
                                         &width, &height),
                           100 * (i + 1)});
    twin.width = static_cast<int>(width);
    twin.height = static_cast<int>(height);
    Animation one = ours;
    one.frames = {ours.frames[i]};
    EXPECT_EQ(CompareTimelines(twin, one), "") << "frame " << i;
    EXPECT_EQ(ours.frames[i].durationMs, 100 * (i + 1)) << "frame " << i;  // GIF delays 10..40 cs
  }
}

}  // namespace
