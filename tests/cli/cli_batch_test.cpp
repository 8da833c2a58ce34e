// Many files at once: encode, decode and resize write what they write one by
// one, several at a time, and end with one summary line naming what failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_inputs.h"
#include "test_support.h"
#include "tool_runner.h"

namespace kestrin_test {
namespace {

// Counts line ends, not lines: text that stops without a newline counts one less, so a summary has
// to end its line to be counted as one.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Runs a subcommand over several sources at once, then over the same sources singly with the same
// options, and compares the written bytes. Scheduling must not leak into the output.
TEST(CliBatch, ManyFilesGiveWhatEachGivesAlone) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const std::vector<std::string> images = {"photo.jpg", "badge.png", "large.png", "f1.png", "f2.png", "f3.png"};
  const struct {
    std::string subcommand;
    std::vector<std::string> sources;
    std::vector<std::string> options;
    std::string extension;
  } cases[] = {
      {"encode", images, {"-q", "60"}, "webp"},
      {"decode", {"still.webp", "lossless.webp", "large.webp"}, {"--format", "bmp"}, "bmp"},
      {"resize", {"still.webp", "large.png", "lossless.webp"}, {"40", "0"}, "webp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subcommand);
    // The test does not make this folder; the trailing slash marks it as one, and the tool has to
    // create it.
    const std::string folder = in.File(c.subcommand + "-out/");
    std::vector<std::string> args = {c.subcommand};
    for (const std::string& source : c.sources) args.push_back(in.File(source));
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Three at a time for six images in the encode case, so some files must wait for others to
    // finish.
    args.insert(args.end(), {"-o", folder, "-j", "3"});
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    // The count comes from the case: encode with its six sources has to say "encode: 6 files
    // written, ".
    EXPECT_NE(run.err.find(c.subcommand + ": " + std::to_string(c.sources.size()) + " files written, "),
              std::string::npos)
        << run.err;
    for (const std::string& source : c.sources) {
      // Outputs in a folder take the source's stem and the new extension: photo.jpg becomes
      // photo.webp, and still.webp decodes to still.bmp.
      const std::string name = std::filesystem::path(source).stem().string() + "." + c.extension;
      std::vector<std::string> alone = {c.subcommand, in.File(source)};
      alone.insert(alone.end(), c.options.begin(), c.options.end());
      // One scratch name serves all sources of an extension, so the comparison has to come before
      // the next source overwrites it.
      alone.insert(alone.end(), {"-o", in.File("alone." + c.extension)});
      // Fatal on failure, since going on would compare against the file left by the previous
      // source.
      ASSERT_EQ(RunTool(alone).exitCode, 0) << source;
      EXPECT_EQ(ReadBytes(folder + name), ReadBytes(in.File("alone." + c.extension))) << name;
    }
  }
}

TEST(CliBatch, FailuresAreNamedAndTheRestIsWritten) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  // {name} becomes the source's stem, so photo.png is written to out-photo-small.webp.
  const std::string pattern = in.File("out-{name}-small.webp");
  // The good files stand first and last, around the two bad ones, which shows that work goes on
  // after a failure. Even with --quiet the failures and the summary are expected.
  const ToolRun run = RunTool({"encode", in.File("photo.png"), in.File("note.txt"), in.File("missing.png"),
                               in.File("badge.png"), "-o", pattern, "--quiet"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("note.txt: not an image format the toolkit reads"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("missing.png: no such file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("encode: 2 of 4 files written, "), std::string::npos) << run.err;
  // The failed files are listed in the order of the arguments, with their full paths.
  EXPECT_NE(run.err.find("2 failed: " + in.File("note.txt") + ", " + in.File("missing.png")), std::string::npos)
      << run.err;
  EXPECT_TRUE(PathExists(in.File("out-photo-small.webp")));
  EXPECT_TRUE(PathExists(in.File("out-badge-small.webp")));
  EXPECT_FALSE(PathExists(in.File("out-note-small.webp")));

  // Two inputs that would land on one name are refused before anything is written.
  std::filesystem::create_directory(in.File("sub"));
  // Same stem, other folder: both would become photo.webp once they are sent to a single output
  // folder.
  std::filesystem::copy_file(in.File("photo.png"), in.File("sub/photo.png"));
  const ToolRun clash = RunTool({"encode", in.File("photo.png"), in.File("sub/photo.png"), "-o", in.File("clash/")});
  // Status 1 is for a command that cannot be carried out as given; 2, as above, is for files that
  // failed.
  EXPECT_EQ(clash.exitCode, 1);
  EXPECT_NE(clash.err.find("would both be written to " + in.File("clash/") + "photo.webp"), std::string::npos)
      << clash.err;
  EXPECT_FALSE(PathExists(in.File("clash/photo.webp")));
  // {dir} keeps them apart, each beside its source.
  const ToolRun beside = RunTool({"encode", in.File("photo.png"), in.File("sub/photo.png"), "-o", "{dir}/{name}.webp"});
  EXPECT_EQ(beside.exitCode, 0) << beside.err;
  EXPECT_TRUE(PathExists(in.File("photo.webp")));
  EXPECT_TRUE(PathExists(in.File("sub/photo.webp")));
}

}  // namespace
}  // namespace kestrin_test
