// `kestrin play IN.webp`: an animation in a window of its own until a key, the
// window's close, Ctrl-C, or the passes or seconds asked for.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

#include "commands/commands.h"
#include "core/command_line.h"
#include "core/file_args.h"
#include "core/interrupt_signals.h"
#include "core/play_window.h"
#include "core/result_messages.h"
#include "core/summary.h"
#include "core/webp_file.h"
#include "kernel/threads.h"
#include "kestrin.h"

namespace kcli {
namespace {

// How often the loop looks whether the playback ended by itself.
constexpr int kLookMs = 50;
constexpr int kShowTimeoutMs = 2000;

struct PlayArgs {
  std::string input;
  std::vector<int> size;  // W H; empty: the canvas
  int passes = 0;         // 0: no limit
  double seconds = 0;     // 0: no limit
};

// What the callback keeps: it has no context of its own, and one animation
// plays at a time in a process. Set before the playback starts; the counts
// are the playback thread's, read by the tool's thread.
struct PassCount {
  int64_t frameCount = 0;
  int64_t passesWanted = 0;
  int64_t inPass = 0;       // playback thread only
  int32_t lastPercent = 0;  // playback thread only
  std::atomic<int64_t> framesShown{0};
  std::atomic<int64_t> passes{0};
  std::atomic<int32_t> startCode{0};
};
PassCount count;

int32_t CountFrame(int32_t percent, int32_t /*reserved*/) {
  // A playback that could not start says why; the result is not read.
  if (percent < 0) {
    count.startCode.store(percent);
    return 0;
  }
  count.framesShown.fetch_add(1);
  // A frame that does not decode ends its pass early: the next starts over.
  if (count.inPass > 0 && percent < count.lastPercent) {
    count.passes.fetch_add(1);
    count.inPass = 0;
  }
  count.lastPercent = percent;
  if (++count.inPass == count.frameCount) {
    count.passes.fetch_add(1);
    count.inPass = 0;
    count.lastPercent = 0;
  }
  // The frame about to be shown still is, for its time.
  return count.passesWanted > 0 && count.passes.load() >= count.passesWanted ? 0 : 1;
}

std::string WindowName(const PlayWindow& window) {
  char name[32];
  std::snprintf(name, sizeof(name), "window 0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window.handle())));
  return name;
}

// Why playing ends, for --verbose.
const char* WaitForTheEnd(PlayWindow& window, InterruptSignals& signals, PlayerHandle* handle, double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (true) {
    switch (window.HandleEvents()) {
      case PlayWindow::Event::kKey: return "a key";
      case PlayWindow::Event::kClosed: return "the window was closed";
      case PlayWindow::Event::kGone: return "the window was destroyed";
      case PlayWindow::Event::kLost: return "the display went away";
      case PlayWindow::Event::kNone: break;
    }
    if (signals.Arrived()) return "a signal";
    // The thread ends by itself when the passes are done or its first frame does not decode.
    if (WaitForSingleObject(handle->thread, 0) == WAIT_OBJECT_0) return "the playback ended";
    int timeoutMs = kLookMs;
    if (seconds > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return "the time was up";
      timeoutMs = static_cast<int>(std::min<long long>(timeoutMs, left));
    }
    pollfd waits[] = {{window.fd(), POLLIN, 0}, {signals.fd(), POLLIN, 0}};
    poll(waits, 2, timeoutMs);
  }
}

ExitStatus RunPlay(const PlayArgs& args) {
  InputFile input;
  if (!input.Open(args.input)) return kExitFailed;
  const std::u16string* wide = &input.wide();
  WebPFile webp;
  if (!ReadWebPFile(input, webp)) return kExitFailed;
  const Subjects file{input.name(), "", ""};
  if (!webp.features.has_animation) {
    Error(DescribeResult(kPlayAnimFileResults, -3, file));
    return kExitFailed;
  }
  const int64_t frames = CountAnimationFrames(input);
  if (frames <= 0) return kExitFailed;
  const bool sized = args.size.size() == 2;
  const int width = sized ? args.size[0] : webp.features.width;
  const int height = sized ? args.size[1] : webp.features.height;

  // Before the playback thread starts, so that it inherits the blocked signals.
  InterruptSignals signals;
  PlayWindow window;
  std::string problem;
  if (!window.Open(input.name(), width, height, problem)) {
    Error(input.name() + ": " + problem);
    return kExitFailed;
  }
  window.WaitUntilShown(kShowTimeoutMs);

  count.frameCount = frames;
  count.passesWanted = args.passes;
  Stopwatch clock;
  PlayerHandle* handle =
      WebP_PlayAnimFile(wide->c_str(), window.handle(), sized ? width : 0, sized ? height : 0, &CountFrame);
  Detail("WebP_PlayAnimFile into %s, %dx%d: %s", WindowName(window).c_str(), width, height,
         handle ? "playing" : "null");
  if (!handle) {
    Error(DescribeResult(kPlayAnimFileResults, count.startCode.load(), {input.name(), "", WindowName(window)}));
    return kExitFailed;
  }
  const char* ending = WaitForTheEnd(window, signals, handle, args.seconds);
  // Off the screen at once; the window stays until the playback no longer draws into it.
  window.Hide();
  const int32_t stopped = WebP_StopAnimFile(handle);
  Detail("ended by %s; WebP_StopAnimFile = %d", ending, stopped);
  if (window.lost()) {
    Error(input.name() + ": the X display went away while it played");
    return kExitFailed;
  }
  if (const int32_t late = count.startCode.load()) {
    Error(DescribeResult(kPlayAnimFileResults, late, {input.name(), "", WindowName(window)}));
    return kExitFailed;
  }
  const long long shown = count.framesShown.load(), passes = count.passes.load();
  Note("%s: %lld frame%s shown, %lld full pass%s, %.2f s", input.name().c_str(), shown, shown == 1 ? "" : "s", passes,
       passes == 1 ? "" : "es", clock.Seconds());
  return kExitOk;
}

}  // namespace

Command MakePlayCommand(CLI::App& tool) {
  auto args = std::make_shared<PlayArgs>();
  CLI::App* parser = AddSubcommand(
      tool, "play", "Play an animated WebP in a window", "kestrin play clip.webp --passes 3",
      "Plays until a key is pressed in the window, the window is closed, Ctrl-C, or the --passes or --seconds\n"
      "given are over; the file's own loop count is not applied. Needs an X display ($DISPLAY).");
  parser->add_option("IN", args->input, "animated WebP file")->required();
  parser->add_option("--size", args->size, "window and drawing size W H (default: the canvas)")
      ->expected(2)
      ->type_name("W H")
      ->allow_extra_args(false)
      ->check(NumberIn("--size", 1, 16383, "a side goes from 1 to 16383"));
  parser->add_option("--passes", args->passes, "stop after this many passes through the frames")
      ->check(NumberIn("--passes", 1, INT_MAX, "the passes go from 1 to 2147483647"));
  parser->add_option("--seconds", args->seconds, "stop after this many seconds")
      ->check(NumberIn("--seconds", std::nextafter(0.0, 1.0), DBL_MAX, "give a number of seconds above 0", false));
  return {parser, [args] { return RunPlay(*args); }, nullptr};
}

}  // namespace kcli
