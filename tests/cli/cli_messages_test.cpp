// What the tool tells people: help, usage errors, failures in words with
// their exit statuses, --quiet, and the progress bar on terminals only.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>

#include "cli_inputs.h"
#include "test_support.h"
#include "tool_runner.h"

namespace kestrin_test {
namespace {

// The help and manual page tests walk this list, so a new subcommand is covered there once it is
// added here.
const char* const kSubcommands[] = {"info", "encode", "decode", "resize", "diff",   "frames", "gif2webp",
                                    "apng2webp", "anim", "reanim", "mux", "record", "play",   "version"};

// Checks the tool's own help for an entry per subcommand, then each subcommand's help for its
// usage line and a ready example. Help goes to standard output and succeeds.
TEST(CliMessages, HelpOfTheToolAndOfEverySubcommandEndsWithAnExample) {
  const ToolRun tool = RunTool({"--help"});
  EXPECT_EQ(tool.exitCode, 0);
  for (const char* name : kSubcommands) {
    SCOPED_TRACE(name);
    // The line break and two spaces before the name, and the space after it, pin the match to a
    // list entry; otherwise "anim" would be found inside "reanim".
    EXPECT_NE(tool.out.find(std::string("\n  ") + name + " "), std::string::npos) << tool.out;
    const ToolRun help = RunTool({name, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find(std::string("Usage: kestrin ") + name), std::string::npos) << help.out;
    EXPECT_NE(help.out.find(std::string("Example:\n  kestrin ") + name), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
  }
}

TEST(CliMessages, ManualPageHasEverySubcommandAndTheClosingSections) {
  // The page is made at build time by a program that may be absent, so its absence skips the test
  // instead of failing it.
  if (!PathExists(KESTRIN_MAN_PAGE)) GTEST_SKIP() << "no manual page built (help2man not installed)";
  const std::vector<uint8_t> bytes = ReadBytes(KESTRIN_MAN_PAGE);
  const std::string page(bytes.begin(), bytes.end());
  // The line end is part of the match, so a heading that merely begins with the name does not
  // pass.
  for (const char* name : kSubcommands) EXPECT_NE(page.find(std::string(".SS ") + name + "\n"), std::string::npos) << name;
  for (const char* section : {".SH \"EXIT STATUS\"", ".SH EXAMPLES", ".SH \"SEE ALSO\"", ".BR cwebp (1)"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
}

// One command line and what it must lead to. The message is a part of standard error, not the
// whole of it, so rows can leave out text that varies.
struct Expectation {
  std::vector<std::string> args;
  int exitCode;
  std::string message;  // found in standard error
};

// Runs the rows one after another in the same inputs folder and goes on after a mismatch, so one
// run shows all the rows that are off. Besides the row's own status and message it checks that
// standard output stays empty and that no phrase of the option parser shows through.
void ExpectAll(const CliInputs& in, const std::vector<Expectation>& cases) {
  for (const Expectation& c : cases) {
    std::vector<std::string> args;
    // "@photo.png" becomes the full path of photo.png in the folder, and a bare "@" the folder
    // itself with a slash at the end. An argument that really begins with @ cannot be written in
    // these tables.
    for (const std::string& arg : c.args) args.push_back(arg.rfind("@", 0) == 0 ? in.File(arg.substr(1)) : arg);
    // Traces the row as written, with its @ names, which is easier to find in the table than the
    // expanded paths.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // These phrases are barred from every message the tables provoke, so a new message of the
    // tool's own worded with, say, " is required" would fail here too.
    for (const char* parserWords : {"Run with --help", "not in range", "not expected", "required but received",
                                    "excludes", " is required", "is not an allowed value"})
      EXPECT_EQ(run.err.find(parserWords), std::string::npos) << run.err;
  }
}

// "@name" stands for a file of the inputs folder. Every message is the
// tool's own: none of the parser's phrases reach the user.
TEST(CliMessages, UsageErrorsAreInTheToolsWordsAndExitWithOne) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  // Many rows sit just past a limit: 16384 where a side ends at 16383, or -m 7 where methods end
  // at 6. For --seconds, 2147483 seconds are 2147483000 ms, which fits a signed 32-bit number (up
  // to 2147483647), while 2147484 seconds do not. The line break after --bogus shows that no
  // suggestion follows when no option is close. Values such as -1 and -nan must be read as values,
  // not as options.
  const std::vector<Expectation> cases = {
      {{}, 1, "give a subcommand; 'kestrin --help' lists them"},
      {{"transcode", "@photo.png"}, 1, "unknown subcommand 'transcode'"},
      {{"encode", "@photo.png", "-o", "@x.webp", "--bogus"}, 1, "unknown option --bogus\n"},
      {{"encode", "@photo.png", "-o", "@x.webp", "--qualty", "80"}, 1, "unknown option --qualty (did you mean --quality?)"},
      {{"encode", "@photo.png", "-o", "@x.webp", "-lossles"}, 1, "unknown option -lossles (did you mean -lossless?)"},
      {{"encode", "@photo.png"}, 1, "encode needs -o/--output (WebP file to write"},
      {{"encode", "-o", "@x.webp"}, 1, "encode needs IN (image files)"},
      {{"encode", "@photo.png", "@badge.png", "-o", "@x.webp"}, 1, "-o " + in.File("x.webp") + ": with several files give a folder"},
      {{"diff", "@photo.png", "@badge.png", "@still.webp"}, 1, "unexpected argument " + in.File("still.webp")},
      {{"encode", "@photo.png", "-o", "@x.webp", "-q", "120"}, 1, "-q 120: quality goes from 0 to 100"},
      {{"encode", "@photo.png", "-o", "@x.webp", "-q", "best"}, 1, "-q best: quality goes from 0 to 100"},
      {{"encode", "@photo.png", "-o", "@x.webp", "-q"}, 1, "-q needs a value"},
      {{"encode", "@photo.png", "-o", "@x.webp", "-m", "7"}, 1, "-m 7: the method goes from 0 to 6"},
      {{"encode", "@photo.png", "-o", "@x.webp", "--preset", "poster"}, 1,
       "--preset poster: give default, photo, picture, drawing, icon or text"},
      {{"encode", "@photo.png", "-o", "@x.webp", "--lossy", "--lossless"}, 1, "--lossless and --lossy cannot be given together"},
      {{"encode", "@photo.png", "-o", "@x.webp", "--quiet", "-v"}, 1, "--quiet and --verbose cannot be given together"},
      {{"--quiet", "encode", "@photo.png", "-o", "@x.webp", "-v"}, 1, "--quiet and --verbose cannot be given together"},
      {{"diff", "@still.webp", "@still.webp", "--metric", "mse"}, 1, "--metric mse: give psnr, ssim or lsim"},
      {{"frames", "@clip.webp", "-o", "@f", "--format", "jxl"}, 1, "--format jxl: give png, jpg, jpeg, bmp, gif, tif, tiff or webp"},
      {{"decode", "@still.webp", "-o", "@x.xcf"}, 1, "x.xcf: unknown image format"},
      {{"resize", "@still.webp", "0", "0", "-o", "@x.webp"}, 1, "give a width or a height"},
      {{"resize", "@still.webp", "16384", "1", "-o", "@x.webp"}, 1, "W 16384: the width goes from 0 to 16383"},
      {{"anim", "@photo.png", "@badge.png", "-d", "1", "2", "3", "-o", "@x.webp"}, 1, "2 images, 3 delays"},
      {{"anim", "@photo.png", "@note.txt", "-d", "50", "-o", "@x.webp"}, 1, "note.txt: not a name the toolkit takes"},
      {{"anim", "@photo.png", "-d", "50", "-o", "@x.webp"}, 1, "anim needs at least two images"},
      {{"gif2webp", "@clip.gif", "-o", "@x.webp", "--loop", "-1"}, 1, "--loop -1: the loop count goes from 0 to 65535"},
      {{"record", "-o", "@x.webp", "--region", "0", "0", "0", "8"}, 1, "--region: the width and the height"},
      {{"record", "-o", "@x.webp", "--region", "0", "0", "8"}, 1, "--region takes 4 values (X Y W H), not 3"},
      {{"record", "-o", "@x.webp", "--seconds", "0"}, 1, "--seconds 0: the length goes from 1 to 2147483 seconds"},
      {{"record", "-o", "@x.webp", "--seconds", "2147484"}, 1, "--seconds 2147484: the length goes from 1 to 2147483"},
      {{"record", "-o", "@x.webp", "--fps", "0"}, 1, "--fps 0: the frame rate goes from 1 to 65535"},
      {{"record", "-o", "@x.webp", "--backend", "vnc"}, 1, "--backend vnc: give capture, gdi or gdi24"},
      {{"record", "--seconds", "1"}, 1, "record needs -o/--output"},
      {{"play", "@clip.webp", "--size", "0", "9"}, 1, "--size 0: a side goes from 1 to 16383"},
      {{"play", "@clip.webp", "--size", "9"}, 1, "--size takes 2 values (W H), not 1"},
      {{"play", "@clip.webp", "--passes", "0"}, 1, "--passes 0: the passes go from 1 to 2147483647"},
      {{"play", "@clip.webp", "--seconds", "-1"}, 1, "--seconds -1: give a number of seconds above 0"},
      {{"play", "@clip.webp", "--seconds", "inf"}, 1, "--seconds inf: give a number of seconds above 0"},
      {{"play", "@clip.webp", "--seconds", "nan"}, 1, "--seconds nan: give a number of seconds above 0"},
      {{"play", "@clip.webp", "--seconds", "-nan"}, 1, "--seconds -nan: give a number of seconds above 0"},
      {{"decode", "@still.webp", "-o", "@x.png", "--limit-pixels", "many"}, 1, "--limit-pixels many"},
      {{"info", "@still.webp", "--limit-pixels", "-5"}, 1, "--limit-pixels -5"},
      {{"info", "@still.webp", "--limit-pixels", "1", "2", "3"}, 1, "3"},
      {{"record", "-o", "@x.webp", "--limit-pixels", "5"}, 1, "--limit-pixels"},
  };
  ExpectAll(in, cases);
}

// The flags shared by the subcommands work on either side of the subcommand's name. Both streams
// are joined for the quiet run, so a single stray character on either fails it.
TEST(CliMessages, CommonFlagsMayComeBeforeTheSubcommand) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const ToolRun quiet = RunTool({"--quiet", "encode", in.File("photo.png"), "-o", in.File("x.webp")});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out + quiet.err, "");
  const ToolRun verbose = RunTool({"-v", "encode", in.File("photo.png"), "-o", in.File("x.webp")});
  EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
  // No quality was given, so this also fixes the default at 75.
  EXPECT_NE(verbose.err.find("encoder: lossy, quality 75"), std::string::npos) << verbose.err;
}

// Goes through the subcommands with inputs that are missing, of the wrong kind, damaged or too
// large, and with outputs that cannot be written. Here the command line itself is sound, so the
// status is 2, apart from one row whose file name is refused before its content matters.
TEST(CliMessages, FailuresNameTheFileAndTheCauseAndExitWithTwo) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  // Nothing creates this file; the rows below count on its absence.
  const std::string missing = in.File("missing.webp");
  // Its header whole, its picture cut short.
  const std::vector<uint8_t> large = ReadBytes(in.File("large.webp"));
  // Guards the cut below: taking 3000 bytes from a shorter vector would run past its end.
  ASSERT_GT(large.size(), 3000u);
  WriteBytes(in.File("cut.webp"), std::vector<uint8_t>(large.begin(), large.begin() + 3000));
  // The rows share one folder, so an output a row did write would still be there for the next. The
  // pixel limits are one short of what is needed: 96 * 64 = 6144 against 6143, and 48 * 32 * 3 =
  // 4608 against 4607 for the whole animation, whose first limit of 0 means none. Decoding is
  // tried to both PNG and BMP because the two take different ways through the tool.
  ExpectAll(in, {
      // A file that is not there.
      {{"info", "@missing.webp"}, 2, missing + ": no such file"},
      {{"encode", "@missing.webp", "-o", "@x.webp"}, 2, missing + ": no such file"},
      {{"decode", "@missing.webp", "-o", "@x.png"}, 2, missing + ": no such file"},
      {{"resize", "@missing.webp", "9", "9", "-o", "@x.webp"}, 2, missing + ": no such file"},
      {{"diff", "@still.webp", "@missing.webp"}, 2, missing + ": no such file"},
      {{"frames", "@missing.webp", "-o", "@f"}, 2, missing + ": no such file"},
      {{"gif2webp", "@missing.webp", "-o", "@x.webp"}, 2, missing + ": no such file"},
      {{"apng2webp", "@missing.webp", "-o", "@x.webp"}, 2, missing + ": no such file"},
      {{"anim", "@photo.png", "@missing.webp", "-d", "9", "-o", "@x.webp"}, 2, missing + ": no such file"},
      {{"reanim", "@missing.webp", "-o", "@x.webp"}, 2, missing + ": no such file"},
      {{"play", "@missing.webp"}, 2, missing + ": no such file"},
      {{"info", "@"}, 2, in.dir().path() + "/: is a folder, not a file"},
      // A file that is not an image, or not the kind the subcommand takes.
      {{"info", "@note.txt"}, 2, "note.txt: not a WebP file"},
      {{"encode", "@note.txt", "-o", "@x.webp"}, 2, "note.txt: not an image format the toolkit reads"},
      {{"decode", "@note.txt", "-o", "@x.png"}, 2, "note.txt: not a WebP file"},
      {{"decode", "@clip.webp", "-o", "@x.png"}, 2, "clip.webp: is an animation; 'kestrin frames' extracts"},
      {{"decode", "@cut.webp", "-o", "@x.png"}, 2, "cut.webp: does not decode"},
      {{"decode", "@cut.webp", "-o", "@x.bmp"}, 2, "cut.webp: does not decode"},
      {{"resize", "@note.txt", "9", "9", "-o", "@x.webp"}, 2, "note.txt: not a WebP file"},
      {{"diff", "@note.txt", "@still.webp"}, 2, "note.txt: cannot be read as a still WebP image"},
      {{"diff", "@still.webp", "@lossless.webp"}, 2, "lossless.webp: its width differs from the first image's"},
      {{"frames", "@note.txt", "-o", "@f"}, 2, "note.txt: not a WebP file"},
      {{"frames", "@still.webp", "-o", "@f"}, 2, "still.webp: not an animation (it is a still image)"},
      {{"frames", "@clip.webp", "-o", "@photo.png"}, 2, "photo.png: not a folder"},
      {{"gif2webp", "@note.txt", "-o", "@x.webp"}, 2, "note.txt: not an image the toolkit reads, damaged"},
      {{"gif2webp", "@photo.png", "-o", "@x.webp"}, 2, "photo.png: is a PNG image, not a GIF"},
      {{"gif2webp", "@photo.jpg", "-o", "@x.webp"}, 2, "photo.jpg: is a JPEG image, not a GIF"},
      {{"gif2webp", "@still.webp", "-o", "@x.webp"}, 2, "still.webp: is a WebP image, not a GIF"},
      {{"apng2webp", "@clip.gif", "-o", "@x.webp"}, 2, "clip.gif: is a GIF image, not an animated PNG"},
      {{"apng2webp", "@photo.jpg", "-o", "@x.webp"}, 2, "photo.jpg: is a JPEG image, not an animated PNG"},
      {{"apng2webp", "@photo.png", "-o", "@x.webp"}, 2, "photo.png: not an animated PNG (it has fewer than two frames)"},
      {{"info", "@photo.png"}, 2, "photo.png: is a PNG image, not a WebP file"},
      {{"frames", "@clip.gif", "-o", "@f"}, 2, "clip.gif: is a GIF image, not a WebP file"},
      {{"anim", "@still.webp", "@note.txt", "-d", "9", "-o", "@x.webp"}, 1, "note.txt: not a name"},
      {{"anim", "@photo.png", "@clip.webp", "-o", "@x.webp"}, 2, "clip.webp: frame 2 is an animation, not a still image"},
      {{"reanim", "@note.txt", "-o", "@x.webp"}, 2, "note.txt: not a WebP file"},
      {{"play", "@note.txt"}, 2, "note.txt: not a WebP file"},
      {{"play", "@still.webp"}, 2, "still.webp: not an animation (it is a still image)"},
      // Past the pixel limits given (photo.png is 96 x 64, clip.gif 3 frames of 48 x 32).
      {{"encode", "@photo.png", "-o", "@x.webp", "--limit-pixels", "6143"}, 2,
       "photo.png: too large to load (more pixels than the limit allows"},
      {{"gif2webp", "@clip.gif", "-o", "@x.webp", "--limit-pixels", "0", "4607"}, 2,
       "clip.gif: not an image the toolkit reads, damaged, or more pixels than the limits allow"},
      // still.webp is 96 x 64 and opaque: as BMP it is decoded by the tool itself.
      {{"decode", "@still.webp", "-o", "@x.png", "--limit-pixels", "6143"}, 2, "still.webp: does not decode"},
      {{"decode", "@still.webp", "-o", "@x.bmp", "--limit-pixels", "6143"}, 2, "still.webp: does not decode"},
      // An output that cannot be written.
      {{"encode", "@photo.png", "-o", "@no/x.webp"}, 2, "x.webp: cannot be written (folder " + in.File("no") + " does not exist)"},
      {{"gif2webp", "@clip.gif", "-o", "@no/x.webp"}, 2, "x.webp: cannot be written (folder " + in.File("no") + " does not exist)"},
      {{"decode", "@still.webp", "-o", "@no/x.png"}, 2, "x.png: cannot be written (folder"},
      {{"decode", "@still.webp", "-o", "@no/x.bmp"}, 2, "x.bmp: cannot be written (folder"},
      // A recording's output is checked before it records (here there is no
      // screen to record, which would be said otherwise).
      {{"record", "-o", "@no/x.webp", "--seconds", "1"}, 2, "x.webp: cannot be written (folder " + in.File("no") + " does not exist)"},
      {{"record", "-o", "@", "--seconds", "1"}, 2, in.dir().path() + "/: cannot be written (a folder of that name exists)"},
  });
}

// An output that cannot be written leaves what was there: a file as it was
// (a file-size limit stands for a full disk), a device node or a FIFO where it
// was; and nothing beside them. A FIFO nobody reads is refused at once.
TEST(CliMessages, AnOutputThatCannotBeWrittenKeepsWhatWasThere) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  // The old content is no image and has one repeated byte, so even a partly overwritten file
  // differs from it.
  const std::vector<uint8_t> old(300, 0x55);
  for (const char* name : {"keep.webp", "keep.png", "keep.bmp"}) WriteBytes(in.File(name), old);
  // Counted after the old files are written and before the tool runs, so a temporary file left
  // behind shows up as one entry more. The empty braces stand for the end iterator.
  const size_t entries = static_cast<size_t>(std::distance(std::filesystem::directory_iterator(in.dir().path()), {}));
  // The output path has to stay the fourth element of each command, as the checks below read it
  // from args[3].
  const std::vector<std::vector<std::string>> commands = {
      {"encode", in.File("photo.png"), "-o", in.File("keep.webp")},
      {"decode", in.File("still.webp"), "-o", in.File("keep.png")},
      {"decode", in.File("still.webp"), "-o", in.File("keep.bmp")},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    // The limit of 100 bytes lies below the size of the results, so writing starts and then fails,
    // as opposed to a path that cannot be opened at all.
    const ToolRun run = RunToolWithFileSizeLimit(args, 100);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(args[3] + ": cannot be written"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(args[3]), old);
  }
  // This has to come before the FIFO and the device node are made, since they would add to the
  // count.
  EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(in.dir().path()), {})), entries);

  // From here on the targets are not regular files. A tool that writes a temporary file and
  // renames it over the target would replace them, and one that cleans up by deleting would remove
  // them.
  const std::string fifo = in.File("pipe.webp");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::vector<std::string> special = {fifo};
  const std::string full = in.File("full.webp");  // a copy of /dev/full's node, where root may make one
  // Making a device node takes privileges. Where that fails, the FIFO is checked alone and the
  // test still counts.
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) special.push_back(full);
  for (const std::string& target : special) {
    SCOPED_TRACE(target);
    // Started as a process with a bounded wait: opening a FIFO for writing blocks until someone
    // reads it, and a plain run would then hang the test along with the tool.
    ToolProcess tool({"encode", in.File("photo.png"), "-o", target});
    ASSERT_TRUE(tool.Wait(60000)) << "the tool waits on " << target;
    EXPECT_EQ(tool.run().exitCode, 2) << tool.run().err;
    EXPECT_NE(tool.run().err.find(target + ": cannot be written"), std::string::npos) << tool.run().err;
    struct stat info {};
    // lstat looks at the name itself and does not follow a link, so a link put in the target's
    // place would not pass for it.
    ASSERT_EQ(lstat(target.c_str(), &info), 0) << "removed";
    // The entry must still be a FIFO or a character device; a regular file here would mean the
    // target had been replaced.
    EXPECT_TRUE(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
  }
}

// At the limits given, and with none (0), the work is done.
TEST(CliMessages, WorkWithinThePixelLimitsGivenIsDone) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  // The limits equal the need exactly, so they are inclusive: 96 * 64 = 6144 pixels for a still,
  // and for the GIF 48 * 32 = 1536 a frame and 3 * 1536 = 4608 in total. One pixel less is refused
  // in the failure table above. PNG and BMP are both tried here too.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"encode", in.File("photo.png"), "-o", in.File("x.webp"), "--limit-pixels", "6144"},
           {"gif2webp", in.File("clip.gif"), "-o", in.File("x.webp"), "--limit-pixels", "1536", "4608"},
           {"decode", in.File("still.webp"), "-o", in.File("x.png"), "--limit-pixels", "0", "0"},
           {"decode", in.File("still.webp"), "-o", in.File("x.bmp"), "--limit-pixels", "6144"}}) {
    SCOPED_TRACE(args[0]);
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
}

// Runs each command twice to the same output, first plainly and then with --quiet, so the second
// run also overwrites an existing result without a word.
TEST(CliMessages, QuietPrintsNothingAndOtherwiseOneSummaryLine) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const std::vector<std::vector<std::string>> commands = {
      {"encode", in.File("photo.png"), "-o", in.File("x.webp")},
      {"gif2webp", in.File("clip.gif"), "-o", in.File("x.webp")},
      {"frames", in.File("clip.webp"), "-o", in.File("f")},
  };
  // Taken by value, since --quiet is added to the copy for the second run.
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args[0]);
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // Standard error is a pipe here, so no progress bar mixes with the one line expected.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Extracted frames go to a folder, so their summary is known by the count and format; the
    // other two name the file they wrote.
    EXPECT_NE(run.err.find(args[0] == "frames" ? "3 png frames" : "x.webp: "), std::string::npos) << run.err;
    args.push_back("--quiet");
    run = RunTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
  }
  // For an animation the summary also gives the number of frames, three for this GIF.
  const ToolRun summary = RunTool({"gif2webp", in.File("clip.gif"), "-o", in.File("x.webp")});
  EXPECT_NE(summary.err.find(" bytes, 3 frames, "), std::string::npos) << summary.err;
}

// The settings line must show the quality given, 33, beside the method left at its default of 4,
// so it reports the settings in use and not just the options typed. The call's line gives its name
// and its result, 1 on success.
TEST(CliMessages, VerboseShowsTheSettingsAndTheCall) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const ToolRun run = RunTool({"gif2webp", in.File("clip.gif"), "-o", in.File("x.webp"), "-v", "--lossy", "-q", "33"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("encoder: lossy, quality 33, method 4"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("WebP_ConvertGIF2WebP = 1"), std::string::npos) << run.err;
}

// The toolkit prints diagnostics of its own. They are held back in a normal run, where the tool's
// sentence has to be enough, and passed on with -v, on standard error so that standard output
// stays clean for results.
TEST(CliMessages, ToolkitDiagnosticLinesGoToStandardErrorWithVerboseOnly) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  // A cut animation: its header still counts frames, its decoder refuses it.
  std::vector<uint8_t> bytes = ReadBytes(in.File("clip.webp"));
  // Half the file keeps the header at the front, so the early checks still pass and the failure
  // comes from the decoder, which is where the diagnostic arises.
  bytes.resize(bytes.size() / 2);
  WriteBytes(in.File("cut.webp"), bytes);
  // Matched letter for letter against what the toolkit prints, so the spelling has to stay as it
  // is.
  const std::string diagnostic = "Error dcreating WebPAnimDecoderNew";
  ToolRun run = RunTool({"frames", in.File("cut.webp"), "-o", in.File("f")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  // The raw diagnostic must be absent while the cause in plain words, checked next, is present.
  EXPECT_EQ(run.err.find(diagnostic), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cut.webp: the animation decoder refused it"), std::string::npos) << run.err;
  run = RunTool({"frames", in.File("cut.webp"), "-o", in.File("f"), "-v"});
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(diagnostic), std::string::npos) << run.err;
  // An answer is printed whole or not at all.
  run = RunTool({"info", in.File("cut.webp")});
  // The status tells the failure, and standard output stays empty, so a script reading it gets no
  // half answer.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
}

// Runs one conversion three ways: on a terminal, through pipes, and on a terminal with --quiet.
// The bar belongs to the first alone.
TEST(CliMessages, ProgressBarIsDrawnOnATerminalOnly) {
  KESTRIN_REQUIRE_CLI_INPUTS(in);
  const std::vector<std::string> args = {"gif2webp", in.File("clip.gif"), "-o", in.File("x.webp")};
  // What the tool shows on the terminal is read from out, the bar and the summary together.
  const ToolRun terminal = RunToolOnTerminal(args);
  EXPECT_EQ(terminal.exitCode, 0) << terminal.out;
  // The carriage return goes back to the start of the line, so each drawing of the bar covers the
  // one before.
  EXPECT_NE(terminal.out.find("\rgif2webp [##########"), std::string::npos) << terminal.out;
  EXPECT_NE(terminal.out.find("] 100%"), std::string::npos) << terminal.out;
  // A carriage return followed by the terminal code that clears to the end of the line. Without it
  // the tail of the bar would show behind a shorter summary.
  EXPECT_NE(terminal.out.find("\r\x1b[K"), std::string::npos) << "the bar is erased before the summary";
  EXPECT_NE(terminal.out.find(" bytes, 3 frames, "), std::string::npos) << terminal.out;

  const ToolRun pipe = RunTool(args);
  EXPECT_EQ(pipe.exitCode, 0);
  // Neither the bar's bracket nor a carriage return may reach a pipe, where they would end up in
  // logs.
  EXPECT_EQ(pipe.err.find('['), std::string::npos) << pipe.err;
  EXPECT_EQ(pipe.err.find('\r'), std::string::npos) << pipe.err;

  std::vector<std::string> quiet = args;
  quiet.push_back("--quiet");
  // A terminal alone is not enough for a bar: --quiet wins, and the summary is left out as well.
  const ToolRun quietTerminal = RunToolOnTerminal(quiet);
  EXPECT_EQ(quietTerminal.exitCode, 0);
  EXPECT_EQ(quietTerminal.out, "");
}

}  // namespace
}  // namespace kestrin_test
