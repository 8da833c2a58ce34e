// Nothing is lost without a word: frames anim cannot use stop it before it
// writes, and an output that is one of the inputs is refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include "cli_inputs.h"
#include "test_support.h"
#include "tool_runner.h"

namespace kestrin_test {
namespace {

// "@name" stands for a file of the inputs folder.
std::vector<std::string> Spell(const CliInputs& in, const std::vector<std::string>& args) {
  std::vector<std::string> spelt;
  // rfind with position 0 matches only at the start, so an "@" further on is left alone. The rest
  // of the name is passed on as it is, which lets "@./still.webp" spell a known file in another
  // way.
  for (const std::string& arg : args) spelt.push_back(arg.rfind("@", 0) == 0 ? in.File(arg.substr(1)) : arg);
  return spelt;
}

TEST(CliNoLoss, AnimRefusesAFrameItCannotUseAndWritesNothing) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  WriteText(in.File("bad.png"), "a text file with an image's name\n");
  std::vector<uint8_t> cut = ReadBytes(in.File("still.webp"));
  // The first half keeps the start of a real WebP, so the file looks right until its data runs
  // out.
  cut.resize(cut.size() / 2);
  WriteBytes(in.File("cut.webp"), cut);
  // Frames are counted from 1 in the messages. In the second case a good image follows the bad
  // third one, so skipping the bad frame and carrying on would be noticed.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      // img2webp: "Frame #1 dimension mismatched! Got 640 x 480. Was expecting 320 x 240."
      {{"anim", "@photo.png", "@badge.png", "-d", "100"}, "badge.png: frame 2 is 64 x 48, not 96 x 64 as the first image"},
      {{"anim", "@photo.png", "@photo.png", "@bad.png", "@photo.png"}, "bad.png: frame 3 cannot be read"},
      {{"anim", "@still.webp", "@cut.webp", "-v"}, "cut.webp: frame 2 cannot be read"},
      {{"anim", "@bad.png", "@photo.png"}, "bad.png: frame 1 cannot be read"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = Spell(in, c.args);
    args.insert(args.end(), {"-o", in.File("out.webp")});
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // All cases share this output name, so a file left by one would also fail those after it.
    EXPECT_FALSE(PathExists(in.File("out.webp")));
  }
}

TEST(CliNoLoss, AnOutputThatIsAnInputIsRefusedAndLeftAsItWas) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  // The same file under another name: a hard link and a symbolic link.
  ASSERT_EQ(link(in.File("still.webp").c_str(), in.File("hard.webp").c_str()), 0);
  // Opening soft.webp for writing would reach clip.gif through the link, although the two names
  // differ even in their extension.
  ASSERT_EQ(symlink(in.File("clip.gif").c_str(), in.File("soft.webp").c_str()), 0);
  ASSERT_EQ(link(in.File("still.webp").c_str(), in.File("still-too.png").c_str()), 0);
  // The second member is the input that the message must name and whose bytes must survive. It is
  // not always the output's spelling: writing to hard.webp has to be reported as still.webp, and
  // for anim it is the second image, f2.png.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"encode", "@photo.jpg", "-o", "@photo.jpg"}, "photo.jpg"},
      {{"encode", "@still.webp", "-o", "@hard.webp"}, "still.webp"},
      {{"decode", "@still.webp", "-o", "@still-too.png"}, "still.webp"},
      {{"resize", "@still.webp", "9", "9", "-o", "@./still.webp"}, "still.webp"},
      {{"reanim", "@clip.webp", "-o", "@clip.webp"}, "clip.webp"},
      {{"gif2webp", "@clip.gif", "-o", "@soft.webp"}, "clip.gif"},
      {{"apng2webp", "@clip.apng", "-o", "@clip.apng"}, "clip.apng"},
      {{"anim", "@f1.png", "@f2.png", "-o", "@f2.png"}, "f2.png"},
  };
  for (const auto& [args, input] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // Read before the run, since afterwards there is no other copy to tell whether the file was
    // touched.
    const std::vector<uint8_t> before = ReadBytes(in.File(input));
    const ToolRun run = RunTool(Spell(in, args));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The path expected is the input's as given on the command line, even where the output reaches
    // the same file by a link or through "./".
    EXPECT_NE(run.err.find(": is the same file as the input " + in.File(input)), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(in.File(input)), before);
  }
}

}  // namespace
}  // namespace kestrin_test
