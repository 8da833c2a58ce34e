// The colour profile, EXIF and XMP of a source reach the WebP made of it,
// as cwebp -metadata carries them, through every subcommand that re-encodes.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_inputs.h"
#include "test_support.h"
#include "tool_runner.h"

namespace kestrin_test {
namespace {

// The images of make_metadata_inputs.py, made with Pillow; the tests skip
// without it.
class CliMetadata : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"cwebp", "webpmux"})
      if (!HaveProgram(program)) GTEST_SKIP() << program << " not installed";
    if (!kestrin_test::Run("/usr/bin/python3 -c 'import PIL.ImageCms' 2>/dev/null")) GTEST_SKIP() << "Pillow not installed";
    ASSERT_TRUE(kestrin_test::Run("/usr/bin/python3 '" KESTRIN_CLI_TEST_SOURCES "/make_metadata_inputs.py' '" + dir_.path() + "'"));
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

  // The chunk webpmux finds in a file ("icc", "exif", "xmp"), or "" without one.
  std::string Chunk(const std::string& file, const std::string& kind) const {
    const std::string out = File("chunk.bin");
    std::remove(out.c_str());
    if (!kestrin_test::Run("webpmux -get " + kind + " '" + file + "' -o '" + out + "' >/dev/null 2>&1")) return "";
    const std::vector<uint8_t> bytes = ReadBytes(out);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string Piece(const std::string& name) const {
    const std::vector<uint8_t> bytes = ReadBytes(File(name));
    return std::string(bytes.begin(), bytes.end());
  }

  TempDir dir_;
};

TEST_F(CliMetadata, EncodeCarriesWhatCwebpCarries) {
  const struct {
    std::string source;
    bool cwebpReadsExif;  // cwebp 1.2.4 leaves a PNG's eXIf chunk; kestrin keeps it
  } sources[] = {
      {"meta.jpg", true},
      {"meta.tif", true},  // a TIFF's EXIF is a directory, not a block: neither reads it
      {"meta.png", false},
  };
  for (const auto& [source, cwebpReadsExif] : sources) {
    SCOPED_TRACE(source);
    for (const std::string keep : {"all", "icc", "exif", "xmp", "icc,xmp", "none"}) {
      if (!cwebpReadsExif && (keep == "all" || keep == "exif")) continue;
      SCOPED_TRACE(keep);
      ASSERT_TRUE(kestrin_test::Run("cwebp -quiet -metadata " + keep + " '" + File(source) + "' -o '" + File("peer.webp") + "'"));
      const ToolRun run = RunTool({"encode", "-metadata", keep, File(source), "-o", File("tool.webp")});
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(ReadBytes(File("tool.webp")), ReadBytes(File("peer.webp")));
    }
    // What cwebp leaves, kestrin keeps: the PNG's EXIF as the block it is.
    ASSERT_EQ(RunTool({"encode", File(source), "-o", File("tool.webp")}).exitCode, 0);
    EXPECT_EQ(Chunk(File("tool.webp"), "icc"), Piece("profile.icc"));
    EXPECT_EQ(Chunk(File("tool.webp"), "xmp"), Piece("xmp.xml"));
    EXPECT_EQ(Chunk(File("tool.webp"), "exif"), source == "meta.tif" ? "" : Piece("exif.bin"));
  }
}

TEST_F(CliMetadata, ResizeReanimAndApngConversionKeepTheSourcesMetadata) {
  ASSERT_TRUE(kestrin_test::Run("cwebp -quiet -metadata all '" + File("meta.jpg") + "' -o '" + File("still.webp") + "'"));
  const std::vector<std::vector<std::string>> commands = {
      {"resize", File("meta.jpg"), "48", "0", "-o", "OUT"},
      {"resize", File("still.webp"), "48", "0", "-o", "OUT"},
      {"resize", File("still.webp"), "48", "32", "-o", "OUT", "--lossless"},
      {"encode", File("still.webp"), "-o", "OUT", "-q", "30"},
  };
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::replace(args.begin(), args.end(), std::string("OUT"), File("out.webp"));
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Chunk(File("out.webp"), "icc"), Piece("profile.icc"));
    EXPECT_EQ(Chunk(File("out.webp"), "exif"), Piece("exif.bin"));
    EXPECT_EQ(Chunk(File("out.webp"), "xmp"), Piece("xmp.xml"));
    args.insert(args.end(), {"--metadata", "none"});
    ASSERT_EQ(RunTool(args).exitCode, 0);
    EXPECT_EQ(Chunk(File("out.webp"), "icc") + Chunk(File("out.webp"), "exif") + Chunk(File("out.webp"), "xmp"), "");
  }
  // The animated PNG's profile reaches its WebP, and the re-encoded one.
  ASSERT_EQ(RunTool({"apng2webp", File("meta.apng"), "-o", File("anim.webp")}).exitCode, 0);
  EXPECT_EQ(Chunk(File("anim.webp"), "icc"), Piece("profile.icc"));
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{"-q", "40"}, {"--kmax", "1"}}) {
    std::vector<std::string> args = {"reanim", File("anim.webp"), "-o", File("again.webp")};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(RunTool(args).exitCode, 0);
    EXPECT_EQ(Chunk(File("again.webp"), "icc"), Piece("profile.icc")) << options[0];
  }
  // info lists the chunks with their sizes.
  const ToolRun info = RunTool({"info", File("still.webp")});
  EXPECT_NE(info.out.find("  chunks:   VP8X 10, ICCP " + std::to_string(Piece("profile.icc").size()) + ", VP8 "),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find(", EXIF " + std::to_string(Piece("exif.bin").size()) + ", XMP " +
                          std::to_string(Piece("xmp.xml").size()) + "\n"),
            std::string::npos)
      << info.out;
}

}  // namespace
}  // namespace kestrin_test
