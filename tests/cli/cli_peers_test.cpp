// Command lines of libwebp's own tools, with `kestrin SUBCOMMAND` in front of
// them, make what the peer makes: cwebp and img2webp byte for byte.
#include <gtest/gtest.h>

#include "cli_inputs.h"
#include "test_support.h"
#include "tool_runner.h"

namespace kestrin_test {
namespace {

// "@name" stands for a file of the inputs folder; "OUT" for the output.
std::vector<std::string> Spell(const CliInputs& in, const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> spelt;
  for (const std::string& arg : args)
    spelt.push_back(arg == "OUT" ? out : arg.rfind("@", 0) == 0 ? in.File(arg.substr(1)) : arg);
  return spelt;
}

std::string Quoted(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += " '" + arg + "'";
  return line;
}

// The peer's file and ours from the same arguments; false when the peer failed.
bool BothWrite(const CliInputs& in, const std::string& peer, const std::string& subcommand,
               const std::vector<std::string>& args, std::vector<uint8_t>& theirs, std::vector<uint8_t>& ours) {
  const std::string peerOut = in.File("peer.webp"), toolOut = in.File("tool.webp");
  std::remove(peerOut.c_str());
  std::remove(toolOut.c_str());
  if (!Run(peer + Quoted(Spell(in, args, peerOut)) + " >/dev/null 2>&1")) return false;
  std::vector<std::string> ourArgs = {subcommand};
  const std::vector<std::string> spelt = Spell(in, args, toolOut);
  ourArgs.insert(ourArgs.end(), spelt.begin(), spelt.end());
  const ToolRun run = RunTool(ourArgs);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  theirs = ReadBytes(peerOut);
  ours = PathExists(toolOut) ? ReadBytes(toolOut) : std::vector<uint8_t>{};
  return true;
}

TEST(CliPeers, CwebpCommandLinesMakeCwebpsFile) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const std::vector<std::vector<std::string>> lines = {
      // The examples of cwebp's manual.
      {"-q", "50", "-lossless", "@photo.png", "-o", "OUT"},
      {"-q", "70", "@badge.png", "-o", "OUT"},
      {"-sns", "70", "-f", "50", "-size", "60000", "@large.png", "-o", "OUT"},
      // Each of its options we take, as it spells them.
      {"-quiet", "-mt", "@photo.jpg", "-o", "OUT"},
      {"-v", "@photo.jpg", "-o", "OUT"},
      {"-preset", "picture", "-q", "60", "-m", "6", "@large.png", "-o", "OUT"},
      {"-lossless", "-exact", "-alpha_q", "50", "@badge.png", "-o", "OUT"},
      {"-near_lossless", "40", "@photo.png", "-o", "OUT"},
      {"-z", "6", "@photo.png", "-o", "OUT"},
      {"-sharp_yuv", "-sharpness", "5", "-hint", "graph", "@large.png", "-o", "OUT"},
      {"-size", "4000", "-pass", "4", "@large.png", "-o", "OUT"},
      {"-psnr", "38", "-segments", "2", "-partition_limit", "50", "@large.png", "-o", "OUT"},
      {"-af", "-sns", "20", "@large.png", "-o", "OUT"},
      {"-noalpha", "@badge.png", "-o", "OUT"},
      {"-alpha_method", "0", "-alpha_filter", "best", "@badge.png", "-o", "OUT"},
      {"-resize", "48", "32", "@photo.png", "-o", "OUT"},
      {"-resize", "40", "0", "@photo.tif", "-o", "OUT"},
      {"-crop", "8", "4", "40", "30", "-resize", "20", "15", "@badge.png", "-o", "OUT"},
      {"-metadata", "all", "@photo.jpg", "-o", "OUT"},
  };
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(::testing::PrintToString(line));
    std::vector<uint8_t> theirs, ours;
    ASSERT_TRUE(BothWrite(in, "cwebp", "encode", line, theirs, ours)) << "cwebp refused it";
    EXPECT_FALSE(ours.empty());
    EXPECT_TRUE(ours == theirs) << ours.size() << " bytes against cwebp's " << theirs.size();
  }
  // A rectangle past the image is refused by both.
  EXPECT_FALSE(kestrin_test::Run("cwebp -quiet -crop 90 60 40 30 '" + in.File("photo.png") + "' -o '" + in.File("peer.webp") + "'"));
  const ToolRun crop = RunTool({"encode", "-crop", "90", "60", "40", "30", in.File("photo.png"), "-o", in.File("x.webp")});
  EXPECT_EQ(crop.exitCode, 2);
  EXPECT_NE(crop.err.find("--crop 90 60 40 30: the rectangle reaches past the 96 x 64 image"), std::string::npos) << crop.err;
  EXPECT_FALSE(PathExists(in.File("x.webp")));
  // "cwebp -o picture.webp -- ---picture.png": a name that starts with a dash.
  ASSERT_TRUE(kestrin_test::Run("cd '" + in.dir().path() + "' && cp -- photo.png ---photo.png && cwebp -quiet -o peer.webp -- ---photo.png && " +
                  KESTRIN_TOOL_PATH + " encode -o tool.webp -- ---photo.png"));
  EXPECT_EQ(ReadBytes(in.File("tool.webp")), ReadBytes(in.File("peer.webp")));
}

TEST(CliPeers, Img2webpCommandLinesMakeImg2webpsFile) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  KESTRIN_REQUIRE_PROGRAM("img2webp");
  const std::vector<std::string> six = {"@photo.png", "@photo.jpg", "@photo.tif", "@large.png", "@photo.jpg", "@photo.png"};
  auto with = [&](std::vector<std::string> options, const std::vector<std::string>& frames) {
    options.insert(options.end(), frames.begin(), frames.end());
    options.insert(options.end(), {"-o", "OUT"});
    return options;
  };
  // large.png is cut to the size of the others first.
  ASSERT_TRUE(kestrin_test::Run("cd '" + in.dir().path() + "' && /usr/bin/convert large.png -crop 96x64+100+80 +repage -depth 8 large.png"));
  const std::vector<std::vector<std::string>> lines = {
      // The example of img2webp's manual: per-frame options apply to the frames after them.
      {"-loop", "2", "@photo.png", "-lossy", "@photo.jpg", "-d", "80", "@photo.tif", "-o", "OUT"},
      with({}, six),
      with({"-lossy", "-q", "30", "-m", "2"}, six),
      with({"-kmin", "2", "-kmax", "3", "-lossy"}, six),
      with({"-mixed", "-d", "40"}, six),
      with({"-min_size"}, six),
      {"-lossy", "-q", "90", "@photo.png", "-q", "10", "@photo.jpg", "-lossless", "-m", "0", "@photo.tif", "-o", "OUT"},
  };
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(::testing::PrintToString(line));
    std::vector<uint8_t> theirs, ours;
    ASSERT_TRUE(BothWrite(in, "img2webp", "anim", line, theirs, ours)) << "img2webp refused it";
    EXPECT_FALSE(ours.empty());
    EXPECT_TRUE(ours == theirs) << ours.size() << " bytes against img2webp's " << theirs.size();
  }
}

// gif2webp's manual's lines make what the same settings in our spelling make
// (the toolkit's converter and gif2webp differ in their key frames and
// background colour, so the files are not gif2webp's).
TEST(CliPeers, Gif2webpCommandLinesMeanWhatTheySay) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> lines = {
      {{"@clip.gif", "-o", "OUT"}, {"@clip.gif", "-o", "OUT"}},
      {{"-q", "70", "@clip.gif", "-o", "OUT"}, {"@clip.gif", "-o", "OUT", "--quality", "70"}},
      {{"-lossy", "-m", "3", "@clip.gif", "-o", "OUT"}, {"@clip.gif", "-o", "OUT", "--lossy", "--method", "3"}},
      {{"-lossy", "-f", "50", "@clip.gif", "-o", "OUT"}, {"@clip.gif", "-o", "OUT", "--lossy", "--filter-strength", "50"}},
      {{"-mixed", "-kmin", "1", "-kmax", "2", "-min_size", "@clip.gif", "-o", "OUT"},
       {"@clip.gif", "-o", "OUT", "--mixed", "--kmin", "1", "--kmax", "2", "--min-size"}},
  };
  for (const auto& [peerSpelling, ourSpelling] : lines) {
    SCOPED_TRACE(::testing::PrintToString(peerSpelling));
    std::vector<std::string> args = {"gif2webp"};
    for (const std::string& arg : Spell(in, peerSpelling, in.File("a.webp"))) args.push_back(arg);
    const ToolRun peer = RunTool(args);
    ASSERT_EQ(peer.exitCode, 0) << peer.err;
    args = {"gif2webp"};
    for (const std::string& arg : Spell(in, ourSpelling, in.File("b.webp"))) args.push_back(arg);
    const ToolRun ours = RunTool(args);
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    EXPECT_EQ(ReadBytes(in.File("a.webp")), ReadBytes(in.File("b.webp")));
  }
}

}  // namespace
}  // namespace kestrin_test
