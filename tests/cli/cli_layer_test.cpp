// The tool's shared layer: every result code of every export has words, and
// the pieces that turn options into settings.
#include <gtest/gtest.h>

#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>

#include <algorithm>
#include <cstring>
#include <set>

#include "core/command_line.h"
#include "core/encoder_options.h"
#include "core/progress_bar.h"
#include "core/result_messages.h"

namespace kcli {
namespace {

// Counts down with both ends included: Span(-1, -3) gives -1, -2, -3, and Span(0, -7) gives eight
// codes. A start below the end gives an empty list.
std::vector<int32_t> Span(int32_t from, int32_t to) {
  std::vector<int32_t> codes;
  for (int32_t code = from; code >= to; --code) codes.push_back(code);
  return codes;
}

// Pairs each table with the codes its call can return, then checks both ways: every listed code
// has an entry, and the table holds no more entries than codes listed. A code added to a table has
// to be added here as well.
TEST(CliLayer, EveryDocumentedResultCodeHasItsOwnMessage) {
  std::vector<int32_t> apng = Span(-1, -13);
  // Erasing what find returns needs the value to be there: -8 lies within -1 to -13. A shorter
  // span without it would hand erase the end iterator.
  apng.erase(std::find(apng.begin(), apng.end(), -8));  // the APNG converter has no -8
  std::vector<int32_t> capture = Span(-1, -17);
  capture.erase(std::find(capture.begin(), capture.end(), -13));  // the capture recorder has no -13
  // Most calls fail with negative codes counted down from -1. The exceptions are written out: the
  // feature codes run from 1 to 7, the advanced encoder skips -3 and -4, and playing starts at 0.
  const std::pair<const ResultTable*, std::vector<int32_t>> tables[] = {
      {&kLoadWebPImageBinResults, Span(-1, -5)},   {&kGetFeaturesResults, {1, 2, 3, 4, 5, 6, 7}},
      {&kGetAnimFileInfoResults, Span(-1, -8)},    {&kGetImageQualityResults, Span(-1, -6)},
      {&kAdvancedEncoderResults, {-1, -2, -5, -6, -7, -8}},
      {&kReencodeWebPImageResults, Span(-1, -11)}, {&kScaleImageResults, Span(-1, -9)},
      {&kImagesDiffResults, Span(-1, -6)},         {&kExtractFramesResults, Span(-1, -3)},
      {&kCreateAnimResults, Span(-1, -12)},        {&kConvertGifResults, Span(-1, -11)},
      {&kConvertApngResults, apng},                {&kReencodeAnimResults, Span(-1, -10)},
      {&kPlayAnimFileResults, Span(0, -7)},        {&kScreenRecorderResults, Span(-1, -12)},
      {&kScreenRecorderXPResults, Span(-1, -12)},  {&kGraphicsCaptureResults, capture},
  };
  for (const auto& [table, codes] : tables) {
    SCOPED_TRACE(table->callName);
    std::set<std::string> causes;
    for (int32_t code : codes) {
      // A missing entry comes back as null, so the check must be fatal before the entry is read.
      const CodeMessage* entry = FindCode(*table, code);
      ASSERT_NE(entry, nullptr) << code;
      // The subject's number goes in front of the cause, so the same words about two different
      // subjects still count as two messages.
      const std::string words = std::to_string(static_cast<int>(entry->subject)) + entry->cause;
      EXPECT_TRUE(causes.insert(words).second) << "two codes read alike: " << entry->cause;
    }
    // With each listed code found above, equal sizes leave no room for an entry the list lacks.
    EXPECT_EQ(table->codes.size(), codes.size()) << "a code the export does not document";
  }
}

TEST(CliLayer, MessagesNameTheirSubject) {
  // Three names in order: the input, the second input and the output. The entry for a code picks
  // which of them the message begins with.
  const Subjects files{"in.gif", "second.webp", "/no/such/folder/out.webp"};
  EXPECT_EQ(DescribeResult(kConvertGifResults, -5, files), "in.gif: not an animation (it has one frame)");
  EXPECT_EQ(DescribeResult(kImagesDiffResults, -4, files), "second.webp: its width differs from the first image's");
  EXPECT_EQ(DescribeResult(kConvertGifResults, -7, files), "encoder settings: libwebp rejected the encoder settings");
  EXPECT_EQ(DescribeResult(kConvertGifResults, -11, files),
            "/no/such/folder/out.webp: cannot be written (folder /no/such/folder does not exist)");
  // An unlisted code still gives a sentence, with the call's name and the number, and is put down
  // to the input.
  EXPECT_EQ(DescribeResult(kConvertGifResults, -42, files),
            "in.gif: WebP_ConvertGIF2WebP failed with result -42, which it does not document");
  // A table of another call's codes ("also") names its own call.
  EXPECT_EQ(DescribeResult(kScreenRecorderXPResults, -9, files), DescribeResult(kScreenRecorderResults, -9, files));
  EXPECT_EQ(DescribeResult(kScreenRecorderXPResults, -42, files),
            "in.gif: WebP_CreateWebPCreateAnimFromScreenCaptureXP failed with result -42, which it does not document");
}

// Checks the settings built from options against ones built directly with libwebp, then which
// options lead to lossless compression.
TEST(CliLayer, OptionsBecomeThePresetAndTheFieldsGiven) {
  EncoderOptions options;
  options.preset = "text";
  options.quality = 30.0f;
  options.method = 1;
  options.alphaQuality = 20;
  options.exact = true;
  options.threads = true;
  WebPConfig config;
  std::string problem;
  ASSERT_TRUE(BuildEncoderConfig(options, config, problem)) << problem;
  WebPConfig expected;
  // The preset is applied before the single fields, since it fills the whole structure and would
  // overwrite them.
  ASSERT_TRUE(WebPConfigPreset(&expected, WEBP_PRESET_TEXT, 30.0f));
  expected.method = 1;
  expected.alpha_quality = 20;
  expected.exact = 1;
  expected.thread_level = 1;
  // Comparing the whole structure also catches a field changed without an option asking for it.
  EXPECT_EQ(std::memcmp(&config, &expected, sizeof(config)), 0);

  // The default compression is the subcommand's; --lossy and --near-lossless override it.
  EncoderOptions converter;
  converter.defaultCompression = DefaultCompression::kLossless;
  EXPECT_TRUE(WantsLossless(converter));
  converter.lossy = true;
  EXPECT_FALSE(WantsLossless(converter));
  EncoderOptions still;
  EXPECT_FALSE(WantsLossless(still));
  // A near-lossless level is enough by itself; no --lossless is given.
  still.nearLossless = 60;
  EXPECT_TRUE(WantsLossless(still));
}

TEST(CliLayer, PeerSpellingsOfASubcommandsOptionsAreRespeltBeforeTheEndOfOptions) {
  CLI::App tool;
  CLI::App* encode = tool.add_subcommand("encode");
  // The test does not parse with this app, so sharing one variable between flags does no harm;
  // what counts is which options each subcommand declares.
  bool flag = false;
  float quality = 0;
  std::string output;
  encode->add_flag("--threads", flag);
  encode->add_flag("--lossless", flag);
  encode->add_option("-q,--quality", quality);
  encode->add_option("-o,--output", output);
  CLI::App* other = tool.add_subcommand("other");
  other->add_flag("--threads", flag);
  // Covers what changes and what must not: -mt and -lossless become long options, while -q80 (a
  // value joined to its option), the lone dash and the -mt after -- stay as typed.
  const std::vector<std::string> args = {"kestrin", "encode", "-mt", "-lossless", "-q80", "a.png", "-o", "-", "--", "-mt"};
  const std::vector<std::string> expected = {"kestrin", "encode", "--threads", "--lossless", "-q80", "a.png",
                                             "-o", "-", "--", "-mt"};
  EXPECT_EQ(SpellForParser(args, 1, tool), expected);
  // A spelling of an option the subcommand lacks is no option of it.
  EXPECT_EQ(SpellForParser({"kestrin", "other", "-lossless"}, 1, tool), std::nullopt);
  // This subcommand declares no -q, so there is nothing to respell and no result comes back.
  EXPECT_EQ(SpellForParser({"kestrin", "other", "-q"}, 1, tool), std::nullopt);
}

// The bar has 30 cells, so 50 percent fills 30 * 50 / 100 = 15 of them. The number is padded to
// three places, which keeps the line's length the same from 0 to 100.
TEST(CliLayer, ProgressLineFillsInProportionAndClamps) {
  EXPECT_EQ(ProgressLine("gif", 0), "gif [                              ]   0%");
  EXPECT_EQ(ProgressLine("gif", 50), "gif [###############               ]  50%");
  EXPECT_EQ(ProgressLine("gif", 100), "gif [##############################] 100%");
  EXPECT_EQ(ProgressLine("gif", 140), ProgressLine("gif", 100));
  EXPECT_EQ(ProgressLine("gif", -3), ProgressLine("gif", 0));
}

}  // namespace
}  // namespace kcli
