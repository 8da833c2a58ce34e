// The demo program as a user runs it: its console lines, its waits for keys
// whatever standard input is, where it loads the capture library from, what
// it records and where the file goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "anim_timeline.h"
#include "demo_process.h"
#include "test_screen.h"
#include "test_support.h"

namespace {

using demo_test::DemoProcess;
using demo_test::Input;
using demo_test::Line;

// The demo and, unless told otherwise, the capture library, copied into a
// folder of their own: its file goes there, and nothing of the build's.
struct ProgramFolder {
  explicit ProgramFolder(bool withCaptureLibrary = true) {
    std::string files = "'" KESTRIN_DEMO_PATH "'";
    if (withCaptureLibrary) files += " '" KESTRIN_CAPTURE_PATH "'";
    copied = kestrin_test::Run("cp " + files + " '" + dir.path() + "/'");
  }
  std::string Program() const { return dir.File("kestrin_demo"); }
  kestrin_test::TempDir dir;
  bool copied = false;
};

std::vector<std::string> Texts(const std::vector<Line>& lines) {
  std::vector<std::string> texts;
  for (const Line& l : lines) texts.push_back(l.text);
  return texts;
}

void ExpectCrLf(const std::vector<Line>& lines) {
  for (const Line& l : lines) EXPECT_TRUE(l.crlf) << "\"" << l.text << "\" ends without CR LF";
}

std::vector<std::string> FirstLines(int width, int height) {
  return {"Target fps: 30", "Recording time: 30 seconds",
          "Recording screen dim: " + std::to_string(width) + " x " + std::to_string(height), "",
          "Starting fullscreen capturing in 3 seconds..."};
}

// The five lines, the recorder's -1 and the end, when graphics capture cannot run.
std::vector<std::string> LinesWithoutCapture(int width, int height) {
  std::vector<std::string> lines = FirstLines(width, height);
  for (const char* l : {"Return: -1", "File size: 0 bytes", "", "Done"}) lines.push_back(l);
  return lines;
}

constexpr int kExited = 0;

TEST(DemoProgram, SaysSoWhenTheCaptureLibraryIsNotBesideIt) {
  ProgramFolder folder(/*withCaptureLibrary=*/false);
  ASSERT_TRUE(folder.copied);
  kestrin_test::TempDir elsewhere;
  // A library of that name in the current folder is not the program's.
  ASSERT_TRUE(kestrin_test::Run("cp '" KESTRIN_CAPTURE_PATH "' '" + elsewhere.path() + "/'"));
  DemoProcess demo({folder.Program(), elsewhere.path(), "", Input::Pipe});
  ASSERT_TRUE(demo.started());
  const std::vector<Line> lines = demo.RemainingLines(20000);
  EXPECT_EQ(Texts(lines), std::vector<std::string>{"Unable to load " + folder.dir.File("Scrivel_x64.so")});
  ExpectCrLf(lines);
  const int status = demo.WaitForExit(5000);
  ASSERT_NE(status, -1) << "it waited for a key";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExited) << status;
}

// Without a display there is no graphics capture: no monitor (0 x 0), the
// recorder's -1, and the waits for keys as the input allows.
TEST(DemoProgram, WithClosedInputNeitherWaitNeedsAKey) {
  ProgramFolder folder;
  ASSERT_TRUE(folder.copied);
  DemoProcess demo({folder.Program(), folder.dir.path(), "", Input::Closed});
  const std::vector<Line> lines = demo.RemainingLines(20000);
  EXPECT_EQ(Texts(lines), LinesWithoutCapture(0, 0));
  ExpectCrLf(lines);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_LT(lines[5].atSeconds - lines[4].atSeconds, 2.0) << "the end of input counts as the key of the countdown";
  const int status = demo.WaitForExit(5000);
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExited) << status;
}

TEST(DemoProgram, WithInputThatStaysOpenTheCountdownRunsAndTheEndWaitsForAKey) {
  ProgramFolder folder;
  ASSERT_TRUE(folder.copied);
  DemoProcess demo({folder.Program(), folder.dir.path(), "", Input::Pipe});
  std::vector<Line> lines = demo.RemainingLines(0);
  Line line;
  while (lines.size() < 9 && demo.NextLine(line, 20000)) lines.push_back(line);
  EXPECT_EQ(Texts(lines), LinesWithoutCapture(0, 0));
  ASSERT_EQ(lines.size(), 9u);
  const double countdown = lines[5].atSeconds - lines[4].atSeconds;
  EXPECT_GE(countdown, 2.9);
  EXPECT_LT(countdown, 8.0);
  EXPECT_TRUE(demo.StillRunsAfter(500)) << "the program ended without a key";
  demo.PressKey();
  const int status = demo.WaitForExit(5000);
  ASSERT_NE(status, -1) << "the key did not end the program";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExited) << status;
}

// On a terminal a key press ends the countdown at once and the final wait;
// the terminal is in single-key mode without echo while the program waits,
// and back as it was once it has gone, by its end or by Ctrl-C.
TEST(DemoProgram, OnATerminalKeysEndTheWaitsAndTheTerminalIsRestored) {
  ProgramFolder folder;
  ASSERT_TRUE(folder.copied);
  for (const bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "ended by SIGINT" : "ended by a key");
    DemoProcess demo({folder.Program(), folder.dir.path(), "", Input::Terminal});
    const unsigned before = demo.TerminalLocalModes();
    ASSERT_TRUE(before & ICANON);
    ASSERT_TRUE(before & ECHO);
    std::vector<Line> lines;
    Line line;
    while (lines.size() < 5 && demo.NextLine(line, 20000)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    usleep(200000);
    demo.PressKey();
    while (lines.size() < 9 && demo.NextLine(line, 20000)) lines.push_back(line);
    EXPECT_EQ(Texts(lines), LinesWithoutCapture(0, 0));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_LT(lines[5].atSeconds - lines[4].atSeconds, 2.0) << "the key did not end the countdown";
    ASSERT_TRUE(demo.StillRunsAfter(300));
    const unsigned waiting = demo.TerminalLocalModes();
    EXPECT_FALSE(waiting & ICANON);
    EXPECT_FALSE(waiting & ECHO);
    if (interrupt)
      demo.Signal(SIGINT);
    else
      demo.PressKey();
    const int status = demo.WaitForExit(5000);
    ASSERT_NE(status, -1);
    if (interrupt)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExited) << status;
    EXPECT_EQ(demo.TerminalLocalModes(), before);
  }
}

// Where the user may not write beside the program (an installed program),
// the recording goes to the current folder and the program says so; the size
// it reports is that file's (here an older recording's: without a display
// nothing is recorded). As root the program runs as nobody, for whom the
// program's folder is not writable.
TEST(DemoProgram, WithoutWriteAccessBesideItTheRecordingGoesToTheCurrentFolder) {
  const bool root = geteuid() == 0;
  if (root) KESTRIN_REQUIRE_PROGRAM("setpriv");
  ProgramFolder folder;
  ASSERT_TRUE(folder.copied);
  kestrin_test::TempDir current, launcher;
  kestrin_test::WriteText(current.File("Captured_0x0.webp"), "older");
  std::string program = folder.Program();
  if (root) {
    program = launcher.File("as_nobody");
    kestrin_test::WriteText(program, "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                                         folder.Program() + "'\n");
  }
  ASSERT_TRUE(kestrin_test::Run("chmod 755 '" + launcher.path() + "' '" + program + "' && chmod 555 '" +
                                folder.dir.path() + "' && chmod 777 '" + current.path() + "' '" +
                                current.File("Captured_0x0.webp") + "'"));
  DemoProcess demo({program, current.path(), "", Input::Closed});
  const std::vector<Line> lines = demo.RemainingLines(20000);
  std::vector<std::string> expected = LinesWithoutCapture(0, 0);
  expected[6] = "File size: 5 bytes";
  expected.insert(expected.begin() + 6, "Recording file: " + current.File("Captured_0x0.webp") +
                                            " (in the current folder, not the program's)");
  EXPECT_EQ(Texts(lines), expected);
  ExpectCrLf(lines);
  const int status = demo.WaitForExit(5000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExited) << status;
  // Nothing left behind by the check of the program's folder.
  EXPECT_TRUE(kestrin_test::Run("chmod 755 '" + folder.dir.path() + "' && [ -z \"$(ls -A '" + folder.dir.path() +
                                "' | grep -v '^kestrin_demo$' | grep -v '^Scrivel_x64.so$')\" ]"));
}

// A display without XDamage cannot run the capture: its monitor is listed,
// the recorder says -1.
TEST(DemoProgram, ADisplayWithoutDamageHasNoGraphicsCapture) {
  KESTRIN_REQUIRE_PROGRAM("Xvfb");
  kestrin_test::XvfbServer server(1920, 1080, {"-extension", "DAMAGE"});
  ASSERT_TRUE(server.running()) << server.error();
  ProgramFolder folder;
  ASSERT_TRUE(folder.copied);
  DemoProcess demo({folder.Program(), folder.dir.path(), server.name(), Input::Closed});
  EXPECT_EQ(Texts(demo.RemainingLines(20000)), LinesWithoutCapture(1920, 1080));
  const int status = demo.WaitForExit(5000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExited) << status;
}

// The display killed a few seconds into the recording: the recorder stops
// there and writes what it has, the program says the recorder's code for a
// lost screen and the file's size, and ends as always.
TEST(DemoProgram, ADisplayThatGoesEndsTheRecordingWithTheFramesSoFar) {
  KESTRIN_REQUIRE_PROGRAM("Xvfb");
  auto server = std::make_unique<kestrin_test::XvfbServer>(640, 480);
  ASSERT_TRUE(server->running()) << server->error();
  ProgramFolder folder;
  ASSERT_TRUE(folder.copied);
  DemoProcess demo({folder.Program(), folder.dir.path(), server->name(), Input::Closed});
  Line line;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(demo.NextLine(line, 20000));
  ASSERT_EQ(line.text, "Starting fullscreen capturing in 3 seconds...");
  // No countdown without input; the recording is set up well within this.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  server.reset();
  const std::vector<std::string> rest = Texts(demo.RemainingLines(30000));
  ASSERT_GE(rest.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(rest.end() - 4, rest.end()),
            (std::vector<std::string>{"Return: -17",
                                      "File size: " +
                                          std::to_string(kestrin_test::ReadBytes(folder.dir.File("Captured_640x480.webp")).size()) +
                                          " bytes",
                                      "", "Done"}));
  EXPECT_TRUE(kestrin_test::DecodeWebP(folder.dir.File("Captured_640x480.webp")).ok);
  const int status = demo.WaitForExit(5000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExited) << status;
}

// ---- recordings (30 s each, the demo's fixed length) ----

struct RecordingCase {
  const char* name;
  std::vector<kestrin_test::MonitorLayout::Monitor> monitors;  // none: the screen's own
  int left, width, height;  // the primary monitor
};
void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.name; }

class DemoRecording : public testing::TestWithParam<RecordingCase> {};

// Started from another folder, the program binds the library beside it,
// records the primary monitor, whatever the others, into
// Captured_<w>x<h>.webp beside itself, and prints the 15 lines.
TEST_P(DemoRecording, RecordsThePrimaryMonitorBesideItself) {
  const RecordingCase& c = GetParam();
  KESTRIN_REQUIRE_SCREEN(screen);
  std::unique_ptr<kestrin_test::MonitorLayout> layout;
  if (!c.monitors.empty()) {
    layout = std::make_unique<kestrin_test::MonitorLayout>(screen->name(), c.monitors);
    ASSERT_TRUE(layout->ok());
  }
  kestrin_test::XClient client(screen->name());
  kestrin_test::MovePointer(client, 1900, 1060);
  // A window on the primary, and one at the same place of the screen's left edge.
  constexpr uint32_t kOnPrimary = 0xE04020, kAtScreenOrigin = 0x20A0E0;
  kestrin_test::TestWindow atOrigin(client, 200, 300, 200, 150, kAtScreenOrigin);
  kestrin_test::TestWindow onPrimary(client, c.left + 200, 300, 200, 150, kOnPrimary);
  ProgramFolder folder;
  ASSERT_TRUE(folder.copied);
  kestrin_test::TempDir elsewhere;
  DemoProcess demo({folder.Program(), elsewhere.path(), screen->name(), Input::Empty});
  const std::vector<Line> lines = demo.RemainingLines(120000);
  const int status = demo.WaitForExit(10000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExited) << status;

  const std::string name = "Captured_" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".webp";
  const std::string file = folder.dir.File(name);
  const size_t size = kestrin_test::ReadBytes(file).size();
  ASSERT_EQ(lines.size(), 15u);
  ExpectCrLf(lines);
  const std::vector<std::string> texts = Texts(lines);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 5), FirstLines(c.width, c.height));
  const char* number = "[0-9]+(\\.[0-9]+)?(e[-+][0-9]+)?";
  const std::string statistics[] = {
      std::string("ellapsed: ") + number + " seconds",
      std::string("frames captured: [0-9]+ +") + number + " fps",
      std::string("frame index: [0-9]+ +") + number + " fps",
      std::string("delta : [0-9]+ +") + number + " %",
      std::string("total frames: 900 +target fps 30 delta: ") + number + " %",
      std::string("average frame encoding speed: ") + number + " ms, max encoding delay: 33 ms -> -?" + number,
  };
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(std::regex_match(texts[5 + i], std::regex(statistics[i]))) << texts[5 + i];
  const double elapsed = std::stod(texts[5].substr(std::string("ellapsed: ").size()));
  EXPECT_GE(elapsed, 30.0);
  EXPECT_LT(elapsed, 40.0);
  EXPECT_EQ(texts[11], "Return: 1");
  EXPECT_EQ(texts[12], "File size: " + std::to_string(size) + " bytes");
  EXPECT_EQ(texts[13], "");
  EXPECT_EQ(texts[14], "Done");
  EXPECT_FALSE(kestrin_test::PathExists(elsewhere.File(name)));

  const kestrin_test::Animation animation = kestrin_test::DecodeWebP(file);
  ASSERT_TRUE(animation.ok);
  EXPECT_EQ(animation.width, c.width);
  EXPECT_EQ(animation.height, c.height);
  ASSERT_FALSE(animation.frames.empty());
  // The primary's window at its place on the primary (lossy at quality 50:
  // the colour within a few levels).
  const std::vector<uint8_t>& rgba = animation.frames.back().rgba;
  const uint8_t* centre = &rgba[(static_cast<size_t>(300 + 75) * c.width + 200 + 100) * 4];
  EXPECT_NEAR(centre[0], kOnPrimary >> 16, 12);
  EXPECT_NEAR(centre[1], kOnPrimary >> 8 & 0xFF, 12);
  EXPECT_NEAR(centre[2], kOnPrimary & 0xFF, 12);
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, DemoRecording,
    testing::Values(RecordingCase{"one_monitor", {}, 0, 1920, 1080},
                    RecordingCase{"primary_on_the_right", {{0, 0, 960, 1080, false}, {960, 0, 960, 1080, true}}, 960,
                                  960, 1080}),
    [](const testing::TestParamInfo<RecordingCase>& info) { return std::string(info.param.name); });

}  // namespace
