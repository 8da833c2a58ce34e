// `info` checks the container and the bitstream as webpinfo does, and tells
// damage with exit status 2.
#include <gtest/gtest.h>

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
  std::vector<uint8_t> broken = whole;
  std::fill(broken.begin() + 20, broken.begin() + 40, 0xFF);  // the frame header
  WriteBytes(in.File("broken.webp"), broken);
  const struct {
    std::string file;
    std::string damage;
  } cases[] = {
      {"cut.webp", "  damage:   the file ends after 3,000 bytes; its header promises " + std::to_string(whole.size())},
      {"broken.webp", "  damage:   the image does not decode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The peer sees it too.
    if (HaveProgram("webpinfo")) {
      EXPECT_FALSE(kestrin_test::Run("webpinfo -quiet '" + in.File(c.file) + "' >/dev/null 2>&1"));
    }
    const ToolRun run = RunTool({"info", in.File(c.file)});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.out.find("  canvas:   320 x 240"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.damage), std::string::npos) << run.out;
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

}  // namespace
}  // namespace kestrin_test
