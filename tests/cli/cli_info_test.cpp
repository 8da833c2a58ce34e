// `info` checks the container and the bitstream as webpinfo does, and tells
// damage with exit status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "cli_inputs.h"
#include "test_support.h"
#include "tool_runner.h"

namespace kestrin_test {
namespace {

TEST(CliInfo, DamagedStillsAreReportedAndExitWithTwo) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const std::vector<uint8_t> whole = ReadBytes(in.File("large.webp"));
  ASSERT_GT(whole.size(), 3000u);
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + 3000);
  WriteBytes(in.File("cut.webp"), cut);
  // A lossless bitstream whose header is whole but whose codes are not.
  ASSERT_TRUE(kestrin_test::Run("cwebp -quiet -lossless '" + in.File("photo.png") + "' -o '" + in.File("photo-l.webp") + "'"));
  std::vector<uint8_t> broken = ReadBytes(in.File("photo-l.webp"));
  std::fill(broken.begin() + 40, broken.begin() + 56, 0xFF);
  WriteBytes(in.File("broken.webp"), broken);
  const struct {
    std::string file;
    std::string canvas;
    std::string damage;
    std::string peer;  // a peer that fails on it too
  } cases[] = {
      {"cut.webp", "320 x 240", "the file ends after 3000 bytes; its header promises " + std::to_string(whole.size()),
       "webpinfo -quiet"},
      {"broken.webp", "96 x 64", "the image does not decode", "dwebp -quiet -o /dev/null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_FALSE(kestrin_test::Run(c.peer + " '" + in.File(c.file) + "' >/dev/null 2>&1"));
    const ToolRun run = RunTool({"info", in.File(c.file)});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.out.find("  canvas:   " + c.canvas), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  damage:   " + c.damage), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(in.File(c.file) + ": damaged"), std::string::npos) << run.err;
  }
  // An intact file after a damaged one is still reported, and the status says one failed.
  const ToolRun both = RunTool({"info", in.File("cut.webp"), in.File("still.webp")});
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_NE(both.out.find("  canvas:   96 x 64"), std::string::npos) << both.out;
  // Bytes after the container are a warning, as webpinfo has it, not damage.
  std::vector<uint8_t> trailing = whole;
  trailing.insert(trailing.end(), {'t', 'a', 'i', 'l'});
  WriteBytes(in.File("trailing.webp"), trailing);
  const ToolRun warned = RunTool({"info", in.File("trailing.webp")});
  EXPECT_EQ(warned.exitCode, 0) << warned.err;
  EXPECT_NE(warned.out.find("  warning:  4 bytes after the end of the container"), std::string::npos) << warned.out;
  EXPECT_EQ(warned.out.find("damage:"), std::string::npos) << warned.out;
}

// The JSON of an animation with offsets, disposal and blending says per frame
// what webpmux -info says, and is JSON to Python's parser.
TEST(CliInfo, JsonGivesEachFramesPlaceTimeAndCompressionAsWebpmuxSeesThem) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  KESTRIN_REQUIRE_PROGRAM("webpmux");
  ASSERT_TRUE(kestrin_test::Run("cd '" + in.dir().path() +
                                "' && /usr/bin/convert badge.png -crop 16x12+20+14 +repage small.png && "
                                "cwebp -quiet -q 60 small.png -o small.webp && "
                                "webpmux -frame lossless.webp +100+0+0+1-b -frame small.webp +70+10+6+0+b "
                                "-frame still.webp +40 -loop 2 -bgcolor 255,0,0,255 -o frames.webp"));
  const ToolRun run = RunTool({"info", "--json", in.File("frames.webp"), in.File("still.webp")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // One object a line.
  ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  WriteText(in.File("info.json"), run.out);
  EXPECT_TRUE(kestrin_test::Run("/usr/bin/python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1])]' '" +
                                in.File("info.json") + "'"));

  ASSERT_TRUE(kestrin_test::Run("webpmux -info '" + in.File("frames.webp") + "' > '" + in.File("mux.txt") + "'"));
  const std::vector<uint8_t> mux = ReadBytes(in.File("mux.txt"));
  std::istringstream lines(std::string(mux.begin(), mux.end()));
  std::string line;
  int frames = 0;
  while (std::getline(lines, line)) {
    int number, width, height, x, y, duration, size;
    char alpha[8], dispose[16], blend[8], compression[16];
    if (std::sscanf(line.c_str(), " %d: %d %d %7s %d %d %d %15s %7s %d %15s", &number, &width, &height, alpha, &x, &y,
                    &duration, dispose, blend, &size, compression) != 11)
      continue;
    ++frames;
    const std::string expected = "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
                                 ", \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
                                 ", \"duration\": " + std::to_string(duration) + ", \"dispose\": \"" + dispose +
                                 "\", \"blend\": " + (std::string(blend) == "yes" ? "true" : "false") +
                                 ", \"format\": \"" + compression + "\", \"alpha\": " +
                                 (std::string(alpha) == "yes" ? "true" : "false") + "}";
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  }
  EXPECT_EQ(frames, 3);
  // -bgcolor is A,R,G,B; the JSON has it as #AARRGGBB.
  for (const std::string fact : {"\"canvas\": {\"width\": 96, \"height\": 64}", "\"loop\": 2",
                                 "\"background\": \"#ff0000ff\"", "\"duration\": 210", "\"damage\": []",
                                 "{\"fourcc\": \"ANIM\", \"offset\": 30, \"size\": 6}", "\"animated\": false"})
    EXPECT_NE(run.out.find(fact), std::string::npos) << fact << "\n" << run.out;
}

}  // namespace
}  // namespace kestrin_test
