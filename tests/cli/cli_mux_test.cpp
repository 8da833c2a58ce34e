// `kestrin mux` writes webpmux's bytes for each change webpmux makes.
#include <gtest/gtest.h>

#include "cli_inputs.h"
#include "test_support.h"
#include "tool_runner.h"

namespace kestrin_test {
namespace {

// Puts a space and single quotes around each argument, so that the result can follow a program
// name or another Quoted() directly: {"-set", "loop"} gives " '-set' 'loop'". An argument must not
// hold a single quote itself, as that would end the quoting early in the shell.
std::string Quoted(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += " '" + arg + "'";
  return line;
}

// Runs webpmux and the tool on the same input and compares the files whole, so a difference in
// chunk order, padding or header flags fails as well as one in the data.
TEST(CliMux, EachChangeIsWebpmuxsFile) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  KESTRIN_REQUIRE_PROGRAM("webpmux");
  WriteText(in.File("profile.icc"), "a colour profile's bytes");
  WriteText(in.File("exif.bin"), "MM\\0*EXIF bytes");
  WriteText(in.File("xmp.xml"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
  // Files with every chunk: an animation and a still.
  for (const std::string name : {"clip", "still"}) {
    // Each run sets one chunk, so three are chained through a.webp and b.webp, which the second
    // name overwrites. The && stops at the first failure, and the results are clip-meta.webp and
    // still-meta.webp.
    ASSERT_TRUE(kestrin_test::Run("cd '" + in.dir().path() + "' && webpmux -set icc profile.icc " + name + ".webp -o a.webp && " +
                    "webpmux -set exif exif.bin a.webp -o b.webp && webpmux -set xmp xmp.xml b.webp -o " + name +
                    "-meta.webp"));
  }
  // Several webpmux runs may stand against a single run of ours: stripping icc, exif and xmp takes
  // webpmux three runs, while the tool does it at once with --strip all.
  const struct {
    std::string file;
    std::vector<std::vector<std::string>> webpmux;  // one run each, in order
    std::vector<std::string> ours;
  } cases[] = {
      {"clip.webp", {{"-set", "loop", "7"}}, {"--loop", "7"}},
      {"clip.webp", {{"-duration", "250"}}, {"--durations", "250"}},
      {"clip.webp", {{"-duration", "250"}}, {"--duration", "250"}},
      {"clip.webp", {{"-duration", "40,2"}}, {"--duration", "40,2"}},
      {"clip.webp", {{"-duration", "30,2,0"}}, {"--duration", "30,2,0"}},
      {"clip.webp", {{"-duration", "30,1", "-duration", "60,3"}}, {"--duration", "30,1", "--duration", "60,3"}},
      {"clip.webp", {{"-duration", "10,1", "-duration", "20,2", "-duration", "30,3"}}, {"--durations", "10", "20", "30"}},
      {"clip.webp", {{"-get", "frame", "2"}}, {"--frame", "2"}},
      {"clip-meta.webp", {{"-strip", "icc"}}, {"--strip", "icc"}},
      {"clip-meta.webp", {{"-strip", "icc"}, {"-strip", "exif"}, {"-strip", "xmp"}}, {"--strip", "all"}},
      {"still-meta.webp", {{"-strip", "exif"}, {"-strip", "xmp"}}, {"--strip", "exif", "--strip", "xmp"}},
      {"still.webp", {{"-set", "icc", in.File("profile.icc")}}, {"--set", "icc", in.File("profile.icc")}},
      {"clip.webp", {{"-set", "xmp", in.File("xmp.xml")}}, {"--set", "xmp", in.File("xmp.xml")}},
      {"still-meta.webp", {{"-set", "exif", in.File("xmp.xml")}}, {"--set", "exif", in.File("xmp.xml")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + ::testing::PrintToString(c.ours));
    std::string peerInput = in.File(c.file);
    // Each run reads what the one before it wrote. With three runs the files are peer0.webp,
    // peer1.webp and peer2.webp, numbered so that no run writes over the file it reads.
    for (size_t i = 0; i < c.webpmux.size(); ++i) {
      const std::string peerOutput = in.File("peer" + std::to_string(i) + ".webp");
      ASSERT_TRUE(kestrin_test::Run("webpmux" + Quoted(c.webpmux[i]) + Quoted({peerInput, "-o", peerOutput}) + " >/dev/null 2>&1"));
      // After the last run this names the finished peer file, which is what the comparison below
      // reads.
      peerInput = peerOutput;
    }
    std::vector<std::string> args = {"mux", in.File(c.file), "-o", in.File("ours.webp")};
    args.insert(args.end(), c.ours.begin(), c.ours.end());
    const ToolRun run = RunTool(args);
    // Must stop the test here: ours.webp is reused by every case, and after a failed run the file
    // of an earlier case could be compared instead.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(in.File("ours.webp")), ReadBytes(peerInput));
  }
  // --get writes the data itself, as webpmux -get does.
  for (const std::string kind : {"icc", "exif", "xmp"}) {
    ASSERT_TRUE(kestrin_test::Run("webpmux -get " + kind + " '" + in.File("clip-meta.webp") + "' -o '" + in.File("peer.bin") +
                    "' >/dev/null 2>&1"));
    // With "-o -" the chunk comes through standard output, so run.out has to hold the data alone,
    // without any message mixed in.
    const ToolRun run = RunTool({"mux", in.File("clip-meta.webp"), "--get", kind, "-o", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> peer = ReadBytes(in.File("peer.bin"));
    // Built from the iterators, the expected string keeps its full length even where the data
    // holds zero bytes.
    EXPECT_EQ(run.out, std::string(peer.begin(), peer.end())) << kind;
  }
}

TEST(CliMux, WhatCannotBeDoneIsRefusedAndNothingWritten) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const std::string out = in.File("out.webp");
  const struct {
    std::vector<std::string> args;
    // Here 1 goes with a command line that is refused and 2 with a file that does not allow the
    // change. A wrong number of --durations counts as the former, although the 3 it is held
    // against comes from the file.
    int exitCode;
    std::string message;
  } cases[] = {
      {{"mux", in.File("clip.webp"), "-o", out}, 1, "mux: give what to change"},
      {{"mux", in.File("still.webp"), "-o", out, "--loop", "2"}, 2, "still.webp: --loop: not an animation"},
      {{"mux", in.File("clip.webp"), "-o", out, "--frame", "4"}, 2, "clip.webp: --frame: it has no frame 4"},
      {{"mux", in.File("clip.webp"), "-o", out, "--durations", "1", "2"}, 1, "--durations: give one for every frame (3)"},
      {{"mux", in.File("clip.webp"), "-o", out, "--duration", "5,x"}, 1, "--duration 5,x: give DURATION"},
      {{"mux", in.File("clip.webp"), "-o", out, "--duration", "5,4"}, 2, "it has 3 frames, not frame 4"},
      {{"mux", in.File("clip.webp"), "-o", out, "--get", "icc"}, 2, "clip.webp: has no icc data"},
      {{"mux", in.File("photo.png"), "-o", out, "--loop", "1"}, 2, "photo.png: is a PNG image, not a WebP file"},
      {{"mux", in.File("clip.webp"), "-o", in.File("clip.webp"), "--loop", "1"}, 1, "is the same file as the input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ToolRun run = RunTool(c.args);
    // These are EXPECTs, so one failing case still reports its message and file checks and lets
    // the later cases run.
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(PathExists(out));
  }
}

}  // namespace
}  // namespace kestrin_test
