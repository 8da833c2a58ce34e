// `play`, `record` and `version --box` run as a user runs them, on a screen of
// the test's own: what the window shows, what the file holds, and every way a
// playback or recording ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "anim_timeline.h"
#include "cli_inputs.h"
#include "test_screen.h"
#include "test_support.h"
#include "tool_runner.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kestrin_test {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the tool as a process of its own against a virtual X screen and judges it from outside:
// through a separate X connection that finds its windows and reads their pixels, through its exit
// status and printed text, and by decoding the files it wrote. Playback tests start the tool, wait
// for its window, then watch or close it, and wait for the process to end before reading what it
// printed. Recording tests put a known colour on the screen and look for it in the decoded frames.
// The polling loops here stop at a deadline, so a hanging tool fails a test rather than blocking
// it.
constexpr uint32_t kRed = 0xFF0000, kLime = 0x00FF00, kBlue = 0x0000FF;
// An upper bound, not an expected time: the polling loops leave as soon as their condition holds,
// so a generous value costs time only when something has gone wrong.
constexpr int kTimeoutMs = 20000;

// The inputs, and slow.webp: the red, lime and blue frames of 48 x 32, 300 ms
// each, slow enough to be watched on a loaded machine.
class CliScreen : public testing::Test {
 protected:
  // What the machine lacks (a screen, the inputs, img2webp) skips the test, while an img2webp that
  // is there but fails is a failure. Both macros return from SetUp, and gtest then leaves out the
  // test body.
  void SetUp() override {
    std::string why;
    screen_ = TestScreen(&why);
    if (!screen_) GTEST_SKIP() << "no test screen: " << why;
    if (!in_.problem().empty()) GTEST_SKIP() << in_.problem();
    if (!HaveProgram("img2webp")) GTEST_SKIP() << "img2webp not installed";
    ASSERT_TRUE(kestrin_test::Run("cd '" + in_.dir().path() +
                                  "' && img2webp -lossless -d 300 f1.png f2.png f3.png -o slow.webp >/dev/null 2>&1"));
    // The tool's windows go while the test reads them: a failed read is no
    // reason to end the test process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }

  // The fixture does not delete it. Null means that no screen could be had; SetUp skips in that
  // case, so test bodies may use it unchecked.
  const XvfbServer* screen_ = nullptr;
  // Constructed with the fixture, before SetUp, which is why its problem can be asked for there.
  // gtest makes a new fixture for each test, so no two tests share this object.
  CliInputs in_;
};

// The colour of a window that shows one colour everywhere; -1 otherwise.
int64_t UniformColour(const XClient& client, XWindow window, int width, int height) {
  const std::vector<uint32_t> pixels = ReadPixels(client, window, 0, 0, width, height);
  // A failed read, as from a window that has just gone, counts as "no one colour", the same as a
  // window caught half drawn.
  if (pixels.empty()) return -1;
  for (uint32_t pixel : pixels)
    if (pixel != pixels[0]) return -1;
  // The 64-bit return type keeps -1 apart from every pixel value: 0xFFFFFFFF comes back as
  // 4294967295.
  return pixels[0];
}

// The colours a window shows, each change once, until the process ends.
std::vector<int64_t> WatchColours(const XClient& client, XWindow window, int width, int height, ToolProcess& tool) {
  std::vector<int64_t> seen;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
  // Waiting 0 ms only asks whether the process has ended, so sampling goes on for as long as it
  // runs. At the deadline the colours seen so far are returned and the caller's comparison
  // decides.
  while (Clock::now() < deadline && !tool.Wait(0)) {
    const int64_t colour = UniformColour(client, window, width, height);
    // Unreadable or mixed samples are dropped rather than recorded: red, red, -1, red, lime gives
    // {red, lime}. Two neighbouring frames of the same colour would merge into one entry, so the
    // test file needs neighbours that differ. Black is 0 and is kept.
    if (colour >= 0 && (seen.empty() || seen.back() != colour)) seen.push_back(colour);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return seen;
}

// Leaves width and height untouched when the window cannot be asked. The error handler set in
// SetUp lets a vanished window come back as false here instead of ending the test process.
bool WindowSize(const XClient& client, XWindow window, int& width, int& height) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(client.display(), window, &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

TEST_F(CliScreen, PlayShowsEveryFrameInAWindowOfTheCanvasForThePassesAsked) {
  const std::string file = in_.File("slow.webp");
  // Two passes of three 300 ms frames last 1.8 s, and WatchColours pauses 10 ms between samples,
  // so there are many chances to catch each frame.
  ToolProcess tool({"play", file, "--passes", "2"});
  XClient client(screen_->name());
  // The window is found by its title, which is the path exactly as it was given to the tool.
  const XWindow window = WaitForWindowNamed(client, file, kTimeoutMs);
  ASSERT_NE(window, 0u) << "no window titled with the file name";
  int width = 0, height = 0;
  ASSERT_TRUE(WindowSize(client, window, width, height));
  EXPECT_EQ(width, 48);
  EXPECT_EQ(height, 32);
  std::vector<int64_t> seen = WatchColours(client, window, width, height, tool);
  // Before the first frame the window shows its black background.
  if (!seen.empty() && seen.front() == 0) seen.erase(seen.begin());
  // The second pass begins with red straight after blue, so its start shows as a change and the
  // passes can be counted. A skipped or repeated colour breaks the equality.
  EXPECT_EQ(seen, (std::vector<int64_t>{kRed, kLime, kBlue, kRed, kLime, kBlue}));
  // WatchColours may also have returned at its deadline, so the end of the process is made certain
  // before its status and output are read.
  ASSERT_TRUE(tool.Wait(kTimeoutMs));
  EXPECT_EQ(tool.run().exitCode, 0) << tool.run().err;
  EXPECT_NE(tool.run().err.find("slow.webp: 6 frames shown, 2 full passes, "), std::string::npos) << tool.run().err;
  EXPECT_EQ(tool.run().out, "");
}

TEST_F(CliScreen, PlayStretchesToTheSizeGivenAndStopsAfterTheSecondsGiven) {
  const std::string file = in_.File("slow.webp");
  // Taken before the process starts, so the time measured below includes the tool's start-up and
  // cannot come out shorter than the playback itself.
  const auto start = Clock::now();
  // The frames are 3:2 and the window asked for is 6:5, so filling it takes a stretch that does
  // not keep the aspect ratio.
  ToolProcess tool({"play", file, "--size", "96", "80", "--seconds", "1", "--quiet"});
  XClient client(screen_->name());
  const XWindow window = WaitForWindowNamed(client, file, kTimeoutMs);
  ASSERT_NE(window, 0u);
  int width = 0, height = 0;
  ASSERT_TRUE(WindowSize(client, window, width, height));
  EXPECT_EQ(width, 96);
  EXPECT_EQ(height, 80);
  const std::vector<int64_t> seen = WatchColours(client, window, width, height, tool);
  // A colour is recorded only if all 96 x 80 pixels share it. A frame left at 48 x 32, or one with
  // borders of another colour, would give -1 and red would be absent.
  EXPECT_NE(std::find(seen.begin(), seen.end(), kRed), seen.end()) << "the first frame fills the whole window";
  ASSERT_TRUE(tool.Wait(kTimeoutMs));
  // Only the lower bound is checked, since a loaded machine may take any amount longer.
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(tool.run().exitCode, 0) << tool.run().err;
  // Both streams are joined so that one comparison shows --quiet silences each of them.
  EXPECT_EQ(tool.run().out + tool.run().err, "");
}

// Every way a user ends an endless playback ends it cleanly: the playback is
// stopped, the summary printed, the status 0.
enum class Ending { kKey, kCloseButton, kWindowDestroyed, kInterrupt, kTerminate };

// CliScreen brings the screen and inputs, WithParamInterface brings GetParam; each Ending becomes
// a test with a tool process of its own.
class PlayEndings : public CliScreen, public testing::WithParamInterface<Ending> {};

// The enum value is the index into the names, so both lists must keep the same order:
// kWindowDestroyed is 2 and gives "WindowDestroyed". gtest needs the names to be unique and made
// of letters, digits and underscores.
std::string EndingName(const testing::TestParamInfo<Ending>& info) {
  static const char* const names[] = {"Key", "CloseButton", "WindowDestroyed", "Interrupt", "Terminate"};
  return names[static_cast<int>(info.param)];
}

TEST_P(PlayEndings, StopThePlaybackAndExitWithZero) {
  const std::string file = in_.File("slow.webp");
  ToolProcess tool({"play", file});
  XClient client(screen_->name());
  const XWindow window = WaitForWindowNamed(client, file, kTimeoutMs);
  ASSERT_NE(window, 0u);
  // Playing: the first frame is up.
  const auto shown = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
  // Both -1 and 0 mean "not yet": -1 is an unreadable or mixed window, 0 the black background
  // before the first frame. Ending the tool earlier would test its start-up instead of its
  // playback.
  while (UniformColour(client, window, 48, 32) <= 0 && Clock::now() < shown)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  switch (GetParam()) {
    case Ending::kKey:
      // PressKey is given no window, so the key goes wherever the focus is; pressed too early, it
      // would miss the player.
      ASSERT_TRUE(WaitForFocus(client, window, kTimeoutMs));
      PressKey(client, XK_q);
      break;
    case Ending::kCloseButton:
      RequestClose(client, window);
      break;
    case Ending::kWindowDestroyed:
      CloseWindow(client, window);
      break;
    case Ending::kInterrupt:
      tool.Signal(SIGINT);
      break;
    case Ending::kTerminate:
      tool.Signal(SIGTERM);
      break;
  }
  ASSERT_TRUE(tool.Wait(kTimeoutMs)) << "the tool did not end";
  EXPECT_EQ(tool.run().exitCode, 0) << tool.run().err;
  // Only the wording is checked, because the number of frames shown depends on the moment the
  // ending arrived.
  EXPECT_NE(tool.run().err.find(" shown, "), std::string::npos) << tool.run().err;
}

// A new Ending needs an entry here, a name in EndingName and a case in the switch. Without the
// case nothing would stop the playback, and the test would fail at its timeout.
INSTANTIATE_TEST_SUITE_P(Ways, PlayEndings,
                         testing::Values(Ending::kKey, Ending::kCloseButton, Ending::kWindowDestroyed,
                                         Ending::kInterrupt, Ending::kTerminate),
                         EndingName);

// A display that goes away while it plays ends the playback with the tool's
// own words and status 2, not Xlib's exit.
TEST_F(CliScreen, PlayEndsInItsOwnWordsWhenTheDisplayGoes) {
  auto server = std::make_unique<XvfbServer>(320, 240);
  ASSERT_TRUE(server->running()) << server->error();
  const std::string file = in_.File("slow.webp");
  std::unique_ptr<ToolProcess> tool;
  {
    ScopedDisplay display(server->name().c_str());
    tool = std::make_unique<ToolProcess>(std::vector<std::string>{"play", file});
    XClient client(server->name());
    const XWindow window = WaitForWindowNamed(client, file, kTimeoutMs);
    ASSERT_NE(window, 0u);
    // Playing: the first frame is up.
    const auto shown = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (UniformColour(client, window, 48, 32) <= 0 && Clock::now() < shown)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }  // the test's own connection goes before the server does
  server.reset();
  ASSERT_TRUE(tool->Wait(kTimeoutMs)) << "the tool did not end";
  EXPECT_EQ(tool->run().exitCode, 2) << tool->run().err;
  EXPECT_NE(tool->run().err.find("slow.webp: the X display went away while it played"), std::string::npos)
      << tool->run().err;
  EXPECT_EQ(tool->run().err.find("X connection"), std::string::npos) << tool->run().err;
}

// The frames of a recorded file, each shown as the index of the colour all
// its pixels lie near (the 24-bit recorder's frames go through YUV), or -1;
// each change once.
std::vector<int> RecordedColours(const Animation& animation, const std::vector<uint32_t>& colours) {
  // Allowed difference per channel: 0x30, which is 48, accepts 40 to 56. The colours passed in
  // must lie further apart than this, or the first in the list would win.
  constexpr int kTolerance = 8;
  std::vector<int> seen;
  for (const Frame& frame : animation.frames) {
    int index = -1;
    for (size_t c = 0; c < colours.size() && index < 0; ++c) {
      bool near = true;
      // Steps over RGBA pixels and compares only the first three bytes, so alpha is not looked at.
      // The shift takes red, green and blue in turn: 0x3080C0 gives 0x30, 0x80, 0xC0. The first
      // pixel out of tolerance ends the search for this colour.
      for (size_t i = 0; i < frame.rgba.size() && near; i += 4)
        for (int channel = 0; channel < 3; ++channel)
          near = near && std::abs(frame.rgba[i + channel] - static_cast<int>((colours[c] >> (16 - 8 * channel)) & 0xFF)) <=
                             kTolerance;
      if (near) index = static_cast<int>(c);
    }
    // Unlike WatchColours, this keeps -1, so a frame of mixed or unexpected colour shows up in the
    // caller's comparison.
    if (seen.empty() || seen.back() != index) seen.push_back(index);
  }
  return seen;
}

// True once the process blocks `signal`, so that a signal sent now is its
// to handle rather than its death.
bool WaitUntilBlocked(const ToolProcess& tool, int signal) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (Clock::now() < deadline && tool.started()) {
    // Opened anew on each round, because the mask has to be read as it stands now.
    std::ifstream status("/proc/" + std::to_string(tool.pid()) + "/status");
    std::string line;
    // SigBlk is a hexadecimal mask in which signal n is bit n - 1: SIGINT, 2, is 0x2 and SIGTERM,
    // 15, is 0x4000. The label is seven characters long, and stoull skips the blank after it.
    while (std::getline(status, line))
      if (line.rfind("SigBlk:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class RecordBackends : public CliScreen, public testing::WithParamInterface<const char*> {};

TEST_P(RecordBackends, WriteWhatTheRegionShowed) {
  XClient client(screen_->name());
  // The window covers exactly the region recorded below, so each whole frame should have the
  // window's colour.
  TestWindow window(client, 300, 200, 64, 48, 0x3080C0);
  const std::string out = in_.File("screen.webp");
  ToolProcess tool({"record", "-o", out, "--backend", GetParam(), "--region", "300", "200", "64", "48", "--seconds",
                    "3", "--fps", "10", "--lossless", "--loop", "3", "--quiet"});
  // A second in, the region changes colour (two are left for a loaded
  // machine to deliver the change).
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  window.Fill(0xC03080);
  // Xlib buffers requests; without the sync the new colour could stay in this process while the
  // test waits for the recording to end.
  client.Sync();
  ASSERT_TRUE(tool.Wait(kTimeoutMs));
  EXPECT_EQ(tool.run().exitCode, 0) << tool.run().err;
  EXPECT_EQ(tool.run().out + tool.run().err, "");
  const Animation animation = DecodeWebP(out);
  ASSERT_TRUE(animation.ok);
  EXPECT_EQ(animation.width, 64);
  EXPECT_EQ(animation.height, 48);
  EXPECT_EQ(animation.loopCount, 3u);
  // Equal neighbours collapse, so the many frames of three seconds come down to the colour before
  // and the colour after. A frame caught between the two would add a -1.
  EXPECT_EQ(RecordedColours(animation, {0x3080C0, 0xC03080}), (std::vector<int>{0, 1}));
}

// The display killed under a recording of 60 s: it stops, the tool fails
// with our message, and the frames so far are in the file.
TEST_P(RecordBackends, StopWhenTheScreenGoesAndSaySo) {
  auto server = std::make_unique<XvfbServer>(320, 240);
  ASSERT_TRUE(server->running()) << server->error();
  const std::string out = in_.File("lost.webp");
  std::optional<ToolProcess> tool;
  {
    ScopedDisplay display(server->name().c_str());
    tool.emplace(std::vector<std::string>{"record", "-o", out, "--backend", GetParam(), "--region", "0", "0", "64",
                                          "48", "--seconds", "60", "--fps", "10", "--quiet"});
  }
  // Signals are blocked just before the recorder starts; a moment more for
  // its first frames.
  ASSERT_TRUE(WaitUntilBlocked(*tool, SIGINT));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto killed = Clock::now();
  server.reset();
  ASSERT_TRUE(tool->Wait(kTimeoutMs * 3)) << "the recording did not end";
  EXPECT_LT(Clock::now() - killed, std::chrono::seconds(30));
  EXPECT_EQ(tool->run().exitCode, 2) << tool->run().err;
  EXPECT_NE(tool->run().err.find("the screen went away during the recording"), std::string::npos) << tool->run().err;
  const Animation animation = DecodeWebP(out);
  ASSERT_TRUE(animation.ok);
  EXPECT_EQ(animation.width, 64);
}

// The backend's name doubles as the test's name, so it has to keep to the characters gtest allows
// there.
INSTANTIATE_TEST_SUITE_P(Recorders, RecordBackends, testing::Values("gdi", "gdi24", "capture"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(CliScreen, CaptureTakesTheRegionInScreenCoordinatesClippedToThePrimaryMonitor) {
  // The primary monitor is the right half, so its corner is not the screen's.
  MonitorLayout layout(screen_->name(), {{0, 0, 960, 1080, false}, {960, 0, 960, 1080, true}});
  ASSERT_TRUE(layout.ok());
  XClient client(screen_->name());
  // Together the two windows fill the region asked for: 900 to 959 on the left monitor and 960 to
  // 1019 on the primary one.
  TestWindow off(client, 900, 100, 60, 48, 0xC03080);
  TestWindow on(client, 960, 100, 60, 48, 0x3080C0);
  const std::string out = in_.File("capture.webp");
  // Half of the region lies on the other monitor.
  const ToolRun run = RunTool({"record", "-o", out, "--backend", "capture", "--region", "900", "100", "120", "48",
                               "--seconds", "1", "--fps", "5", "--lossless", "-v"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Clipping 900 to 1019 at the primary monitor's left edge, 960, leaves 60 columns, and the
  // position stays in screen coordinates.
  EXPECT_NE(run.err.find("recording the screen region 60x48 at 960,100 for 1 s"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("frames captured: "), std::string::npos) << "-v shows the recorder's statistics";
  EXPECT_EQ(run.out, "");
  const Animation animation = DecodeWebP(out);
  ASSERT_TRUE(animation.ok);
  EXPECT_EQ(animation.width, 60);
  EXPECT_EQ(animation.height, 48);
  // Only the primary monitor's colour is listed, so a single column from the left one would turn
  // the frame into -1.
  EXPECT_EQ(RecordedColours(animation, {0x3080C0}), (std::vector<int>{0}));

  const std::string none = in_.File("none.webp");
  // This region lies wholly on the left monitor, so nothing remains after clipping. That counts as
  // a wrong option, status 1, unlike the recorder's own failures, which end with 2.
  const ToolRun refused = RunTool({"record", "-o", none, "--backend", "capture", "--region", "0", "0", "64", "48"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("kestrin: --region: the screen region 64x48 at 0,0 lies off the primary monitor "
                             "(960x1080 at 960,0)"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(PathExists(none));
}

TEST_F(CliScreen, RecordWritesToStandardOutput) {
  const ToolRun run = RunTool({"record", "-o", "-", "--region", "0", "0", "32", "32", "--seconds", "1", "--fps", "4"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  WriteBytes(in_.File("piped.webp"), std::vector<uint8_t>(run.out.begin(), run.out.end()));
  const Animation animation = DecodeWebP(in_.File("piped.webp"));
  ASSERT_TRUE(animation.ok) << run.out.size() << " bytes on standard output";
  EXPECT_EQ(animation.width, 32);
  EXPECT_NE(run.err.find("standard output: "), std::string::npos) << run.err;
}

TEST_F(CliScreen, GdiRecordersRefuseARegionWhollyOffTheScreen) {
  const std::string out = in_.File("off.webp");
  for (const std::string backend : {"gdi", "gdi24"}) {
    SCOPED_TRACE(backend);
    const ToolRun run = RunTool({"record", "-o", out, "--backend", backend, "--region", "1920", "0", "64", "48",
                                 "--seconds", "1"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("kestrin: --region: the screen region 64x48 at 1920,0 lies off the screen (1920x1080 at 0,0)"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(PathExists(out));
  }
}

// Puts a folder first in LD_LIBRARY_PATH for the tool's runs, then removes it.
class LibraryPathFirst {
 public:
  // Changes the environment of the test process, which the tool inherits, so the object has to
  // live until the run is over. "/a" before an old "/b" gives "/a:/b"; with no old value the
  // folder stands alone, as a trailing colon would add the current directory to the search.
  explicit LibraryPathFirst(const std::string& folder) {
    const char* old = std::getenv("LD_LIBRARY_PATH");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (old) saved_ = old;
    had_ = old != nullptr;
    setenv("LD_LIBRARY_PATH", (had_ ? folder + ":" + saved_ : folder).c_str(), 1);
  }
  ~LibraryPathFirst() {
    // had_ tells a variable that was unset from one that was set but empty, and each is put back
    // as it was.
    if (had_)
      setenv("LD_LIBRARY_PATH", saved_.c_str(), 1);
    else
      unsetenv("LD_LIBRARY_PATH");
  }
  // A copy would restore the variable a second time, possibly while the first object is still in
  // use.
  LibraryPathFirst(const LibraryPathFirst&) = delete;
  LibraryPathFirst& operator=(const LibraryPathFirst&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

// The recorder's own codes, each in words with exit status 2: a display
// without XDamage, and a toolkit whose folder holds no capture library.
TEST_F(CliScreen, CaptureFailuresAreTheRecordersCodesInWords) {
  const std::string out = in_.File("capture.webp");
  {
    XvfbServer bare(320, 240, {"-extension", "DAMAGE"});
    ASSERT_TRUE(bare.running()) << bare.error();
    ScopedDisplay display(bare.name().c_str());
    const ToolRun run = RunTool({"record", "-o", out, "--backend", "capture", "--seconds", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("kestrin: screen region 320x240 at 0,0: cannot be recorded through graphics capture (no "
                           "X display, or one without RandR or XDamage)"),
              std::string::npos)
        << run.err;
  }
  {
    // A copy of the toolkit library alone in a folder, found first (the tool
    // asks the loader for it by its SONAME, a link to it as installed).
    TempDir lonely;
    ASSERT_TRUE(kestrin_test::Run("cp '" KESTRIN_TOOLKIT_PATH "' '" + lonely.path() + "/' && ln -s _Kestrin_x64.so '" +
                                  lonely.path() + "/" KESTRIN_TOOLKIT_SONAME "'"));
    LibraryPathFirst first(lonely.path());
    const ToolRun run = RunTool({"record", "-o", out, "--backend", "capture", "--region", "0", "0", "8", "8",
                                 "--seconds", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("kestrin: toolkit: the capture library Scrivel_x64.so could not be loaded from the "
                           "toolkit's folder"),
              std::string::npos)
        << run.err;
  }
  EXPECT_FALSE(PathExists(out));
}

TEST_F(CliScreen, RecordDrawsTheCursorInWhenAsked) {
  XClient client(screen_->name());
  TestWindow window(client, 400, 400, 100, 100, 0x808080);
  const KnownCursor& cursor = SampleCursorShape();
  TestCursor shape(client, cursor);
  shape.DefineOn(window.id());
  // The region below starts at 420,420, so the pointer sits at 20,10 inside it. The window spans
  // 400 to 499 both ways and is the only background in the region.
  MovePointer(client, 440, 430);
  // The second round shows that the cursor stays out of the recording unless it is asked for.
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "--cursor" : "no --cursor");
    const std::string out = in_.File("cursor.webp");
    // Lossless, because the pixels are compared for equality below, with no tolerance.
    std::vector<std::string> args = {"record", "-o", out, "--region", "420", "420", "60", "40",
                                     "--seconds", "1", "--fps", "2", "--lossless", "--exact"};
    if (asked) args.push_back("--cursor");
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Animation animation = DecodeWebP(out);
    ASSERT_TRUE(animation.ok);
    ASSERT_FALSE(animation.frames.empty());
    // The hot spot on the pointer, relative to the region's corner.
    const int left = 440 - cursor.xHotspot - 420, top = 430 - cursor.yHotspot - 420;
    size_t differing = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) {
        // Position within the cursor image. With a hot spot of 3,2, say, left is 17 and top is 8,
        // so pixel 17,8 of the region is pixel 0,0 of the cursor.
        const int u = x - left, v = y - top;
        const bool under = asked && u >= 0 && u < cursor.width && v >= 0 && v < cursor.height;
        const uint32_t want = under ? cursor.RgbAt(u, v, 0x808080) : 0x808080;
        // Rows are 60 pixels of 4 bytes, the width of the region: pixel 1,1 starts at byte 244.
        const uint8_t* p = &animation.frames.front().rgba[(y * 60 + x) * 4];
        // Mismatches are counted so that a wrong picture gives one failure rather than up to 2400.
        differing += static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]) != want;
      }
    EXPECT_EQ(differing, 0u);
  }
}

TEST_F(CliScreen, RecordTakesTheWholeScreenWhenNoRegionIsGiven) {
  const std::string out = in_.File("screen.webp");
  // Method 0 is libwebp's fastest, which suits frames of a full screen.
  const ToolRun run = RunTool({"record", "-o", out, "--seconds", "1", "--fps", "2", "-m", "0"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("recording the screen region 1920x1080 at 0,0 for 1 s at 2 fps"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("screen.webp: "), std::string::npos) << run.err;
  const Animation animation = DecodeWebP(out);
  ASSERT_TRUE(animation.ok);
  EXPECT_EQ(animation.width, 1920);
  EXPECT_EQ(animation.height, 1080);
}

// An output the recording could not be written to is refused before it
// records, by every backend: the time of a recording is not lost.
TEST_F(CliScreen, RecordRefusesAnOutputItCouldNotWriteBeforeItRecords) {
  const std::string folder = in_.File("missing");
  for (const char* backend : {"gdi", "gdi24", "capture"}) {
    SCOPED_TRACE(backend);
    const ToolRun run = RunTool({"record", "-o", folder + "/x.webp", "--backend", backend, "--seconds", "600"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.err.find("recording the"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("x.webp: cannot be written (folder " + folder + " does not exist)"), std::string::npos)
        << run.err;
  }
}

TEST_F(CliScreen, RecordEndsSoonerOnASignalAndWritesTheFramesSoFar) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string out = in_.File("screen.webp");
    // Removes the file of the round before, so the one decoded below must come from this run.
    std::remove(out.c_str());
    const auto start = Clock::now();
    ToolProcess tool({"record", "-o", out, "--region", "0", "0", "32", "32", "--seconds", "120"});
    // Before the tool blocks the signal, the default action would kill it and no file would be
    // written.
    ASSERT_TRUE(WaitUntilBlocked(tool, signal));
    // Leaves time for some frames to be taken, as the file must hold a picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tool.Signal(signal);
    ASSERT_TRUE(tool.Wait(kTimeoutMs * 3)) << "the recording did not end";
    // Half of the 120 seconds asked for, so a recording that ignored the signal cannot pass.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(tool.run().exitCode, 0) << tool.run().err;
    EXPECT_NE(tool.run().err.find("screen.webp: "), std::string::npos) << tool.run().err;
    const Animation animation = DecodeWebP(out);
    EXPECT_TRUE(animation.ok);
    EXPECT_EQ(animation.width, 32);
  }
}

TEST_F(CliScreen, RecordDrawsItsProgressBarOnATerminal) {
  // The messages are looked for in `out` here, where the other recording tests find them in `err`.
  const ToolRun run = RunToolOnTerminal(
      {"record", "-o", in_.File("screen.webp"), "--region", "0", "0", "32", "32", "--seconds", "1"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("\rrecord ["), std::string::npos) << run.out;
  // A carriage return followed by the terminal sequence that erases to the end of the line.
  EXPECT_NE(run.out.find("\r\x1b[K"), std::string::npos) << "the bar is erased before the summary";
  EXPECT_NE(run.out.find("screen.webp: "), std::string::npos) << run.out;
}

TEST_F(CliScreen, VersionBoxWaitsUntilItIsClosed) {
  ToolProcess tool({"version", "--box"});
  XClient client(screen_->name());
  const XWindow box = WaitForWindowNamed(client, "DLL Information", kTimeoutMs);
  ASSERT_NE(box, 0u);
  // False is the wanted answer: the process must still be running after 200 ms with its box open.
  EXPECT_FALSE(tool.Wait(200)) << "the tool returned before the box was closed";
  ASSERT_TRUE(WaitForFocus(client, box, kTimeoutMs));
  PressKey(client, XK_Return);
  ASSERT_TRUE(tool.Wait(kTimeoutMs));
  EXPECT_EQ(tool.run().exitCode, 0);
  EXPECT_NE(tool.run().out.find("toolkit "), std::string::npos) << tool.run().out;
}

TEST_F(CliScreen, WithoutADisplayTheScreenSubcommandsSaySo) {
  // Has to stay in scope for the whole loop, as each run takes its environment from this process.
  ScopedDisplay none(nullptr);
  // Each message is a part of the error text, not all of it. `version --box` differs from the
  // rest: without a display it puts the box's heading on the error stream and still ends with 0.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"play", in_.File("slow.webp")}, 2, "slow.webp: no X display to play in"},
      {{"record", "-o", in_.File("x.webp")}, 2, "screen: no X display to record"},
      {{"record", "-o", in_.File("x.webp"), "--region", "0", "0", "8", "8", "--seconds", "1"},
       2,
       "screen region 8x8 at 0,0: cannot be captured (no display"},
      // Graphics capture needs the primary monitor before it starts.
      {{"record", "-o", in_.File("x.webp"), "--backend", "capture", "--region", "0", "0", "8", "8"},
       2,
       "screen: no X display to record"},
      {{"version", "--box"}, 0, "DLL Information"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // The recording cases all name this file, so one check after the loop covers them.
  EXPECT_FALSE(PathExists(in_.File("x.webp")));
}

}  // namespace
}  // namespace kestrin_test
