// "-" for standard input and output, as libwebp's tools take it: the bytes the
// tool writes to a pipe are those it writes to a file, and a file piped in is
// read as the file itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_inputs.h"
#include "test_support.h"
#include "tool_runner.h"

namespace kestrin_test {
namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// "@name" stands for a file of the inputs folder; "OUT" for the output.
std::vector<std::string> Spell(const CliInputs& in, const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> spelt;
  for (const std::string& arg : args)
    spelt.push_back(arg == "OUT" ? out : arg.rfind("@", 0) == 0 ? in.File(arg.substr(1)) : arg);
  return spelt;
}

// Every subcommand that writes one file, with the extension of what it writes.
const std::vector<std::pair<std::vector<std::string>, std::string>> kWriters = {
    {{"encode", "@photo.png", "-o", "OUT", "-q", "60"}, "webp"},
    {{"decode", "@still.webp", "-o", "OUT"}, "png"},
    {{"resize", "@still.webp", "48", "0", "-o", "OUT"}, "webp"},
    {{"reanim", "@clip.webp", "-o", "OUT", "-q", "40"}, "webp"},
    {{"gif2webp", "@clip.gif", "-o", "OUT"}, "webp"},
    {{"apng2webp", "@clip.apng", "-o", "OUT"}, "webp"},
    {{"anim", "@f1.png", "@f2.png", "-o", "OUT"}, "webp"},
};

TEST(CliStreams, StandardOutputGetsWhatAFileGetsWhateverTheVerbosity) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  for (const auto& [args, extension] : kWriters) {
    const std::string file = in.File("file." + extension);
    const ToolRun toFile = RunTool(Spell(in, args, file));
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    const std::string expected = Text(ReadBytes(file));
    for (const std::string name : {"-", "/dev/stdout"}) {
      for (const std::string verbosity : {"", "-v", "--quiet"}) {
        std::vector<std::string> spelt = Spell(in, args, name);
        if (!verbosity.empty()) spelt.push_back(verbosity);
        SCOPED_TRACE(::testing::PrintToString(spelt));
        const ToolRun run = RunTool(spelt);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.out == expected) << run.out.size() << " bytes on standard output, " << expected.size()
                                         << " in the file";
        // Nothing of the image reaches the messages.
        EXPECT_EQ(run.err.find(extension == "png" ? "IHDR" : "RIFF"), std::string::npos) << run.err;
      }
    }
  }
}

TEST(CliStreams, StandardInputIsReadAsTheFileItself) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  for (const auto& [args, extension] : kWriters) {
    // The file the case reads, piped in instead (anim's second image).
    std::vector<std::string> piped = args;
    const auto source = std::find_if(piped.rbegin(), piped.rend(), [](const std::string& a) { return a[0] == '@'; });
    const std::string input = in.File(source->substr(1));
    *source = "-";
    const std::string file = in.File("file." + extension);
    const ToolRun fromFile = RunTool(Spell(in, args, file));
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    const std::string piped_out = in.File("piped." + extension);
    SCOPED_TRACE(::testing::PrintToString(piped));
    const ToolRun run = RunToolWithInput(Spell(in, piped, piped_out), Text(ReadBytes(input)));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(piped_out), ReadBytes(file));
  }
}

TEST(CliStreams, PeerCommandLinesThatPipeWork) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  // gif2webp's manual: cat picture.gif | gif2webp -o - -- - > output.webp
  const ToolRun gif = RunToolWithInput({"gif2webp", "-o", "-", "--", "-"}, Text(ReadBytes(in.File("clip.gif"))));
  ASSERT_EQ(gif.exitCode, 0) << gif.err;
  ASSERT_EQ(RunTool({"gif2webp", in.File("clip.gif"), "-o", in.File("clip2.webp")}).exitCode, 0);
  EXPECT_TRUE(gif.out == Text(ReadBytes(in.File("clip2.webp"))));
  // A pipe through: cwebp - -o - | dwebp - -o -
  const ToolRun encoded = RunToolWithInput({"encode", "-", "-o", "-", "--lossless"}, Text(ReadBytes(in.File("photo.png"))));
  ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
  const ToolRun decoded = RunToolWithInput({"decode", "-", "-o", "-"}, encoded.out);
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  EXPECT_EQ(decoded.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  // info and diff read a piped file as well.
  const ToolRun info = RunToolWithInput({"info", "-"}, Text(ReadBytes(in.File("still.webp"))));
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("standard input\n  canvas:   96 x 64"), std::string::npos) << info.out;
  const ToolRun diff = RunToolWithInput({"diff", "-", in.File("still.webp")}, Text(ReadBytes(in.File("still.webp"))));
  EXPECT_EQ(diff.exitCode, 0) << diff.err;
  EXPECT_NE(diff.out.find("psnr: 99.00 dB"), std::string::npos) << diff.out;
}

TEST(CliStreams, StandardInputIsReadOnce) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const ToolRun run = RunToolWithInput({"diff", "-", "-"}, Text(ReadBytes(in.File("still.webp"))));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("standard input can be read once"), std::string::npos) << run.err;
  const ToolRun empty = RunToolWithInput({"encode", "-", "-o", in.File("x.webp")}, "");
  EXPECT_EQ(empty.exitCode, 2);
  EXPECT_NE(empty.err.find("standard input: it is empty"), std::string::npos) << empty.err;
  EXPECT_FALSE(PathExists(in.File("x.webp")));
}

}  // namespace
}  // namespace kestrin_test
