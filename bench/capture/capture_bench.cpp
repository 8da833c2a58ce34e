// The capture library on a 1920 x 1080 monitor of its own Xvfb while another
// process changes the screen, and then the same on a 1920 x 1080 Wayland
// desktop of its own (headless sway, the screen-cast portal and PipeWire;
// the tests' session and their native client, which changes its window):
//   - frames delivered per second with the screen changing at 60 Hz, the CPU
//     the capture takes per frame, and how long a reader polling at 30 fps
//     waits in the borrow and release calls (it waits while a handler holds
//     the frame lock);
//   - how many changes made at 30 Hz a waiting reader sees;
//   - the time from a change to its frame being readable;
//   - the conversion into each layout against memcpy of the frame's bytes.
// Run by hand: build/bench/capture/capture_bench [seconds per phase, default 5].
#include "test_screen.h"  // before Xlib: its macros break GoogleTest's headers

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <mutex>

#include "frame_conversion.h"
#include "frame_layout.h"
#include "scrivel.h"
#include "wayland/wayland_session.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920, kHeight = 1080;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The colour of change i; also what the readers look for.
uint32_t ColourOf(uint32_t i) { return (i * 2654435761u) & 0xFFFFFFu; }

// A process of its own that fills a full-screen window with a new colour
// `hz` times a second, the change's number written to `pipe` as it is made.
pid_t StartPainter(const std::string& display, double hz, int pipe) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // goes with the benchmark, however it ends
  Display* d = XOpenDisplay(display.c_str());
  if (!d) _exit(1);
  XSetWindowAttributes attributes = {};
  attributes.override_redirect = True;
  Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect, &attributes);
  XMapRaised(d, w);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XSync(d, False);
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
  auto next = Clock::now();
  for (uint32_t i = 1;; ++i) {
    XSetForeground(d, gc, ColourOf(i));
    XFillRectangle(d, w, gc, 0, 0, kWidth, kHeight);
    XSync(d, False);
    const int64_t stamp[2] = {int64_t(i), Clock::now().time_since_epoch().count()};
    if (write(pipe, stamp, sizeof stamp) != sizeof stamp) _exit(0);
    next += period;
    std::this_thread::sleep_until(next);
  }
}

// What changes the screen: each change's number and the steady clock's
// reading when it was made.
class ChangeSource {
 public:
  virtual ~ChangeSource() = default;
  // The changes made since the last call.
  virtual std::vector<std::pair<int64_t, int64_t>> Drain() = 0;
};

struct Painter : ChangeSource {
  pid_t pid = -1;
  int read = -1;
  Painter(const std::string& display, double hz) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = StartPainter(display, hz, fds[1]);
    close(fds[1]);
    read = fds[0];
  }
  ~Painter() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (read >= 0) close(read);
  }
  std::vector<std::pair<int64_t, int64_t>> Drain() override {
    std::vector<std::pair<int64_t, int64_t>> changes;
    fcntl(read, F_SETFL, fcntl(read, F_GETFL) | O_NONBLOCK);
    int64_t stamp[2];
    while (::read(read, stamp, sizeof stamp) == sizeof stamp) changes.push_back({stamp[0], stamp[1]});
    return changes;
  }
};

// The Wayland window filled with change after change, `hz` a second at most
// (a fill waits for the compositor to present it), timed at its commit.
class WaylandPainter : public ChangeSource {
 public:
  WaylandPainter(kestrin_test::WaylandWindow& window, double hz)
      : thread_([this, &window, hz] {
          const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
          auto next = Clock::now();
          for (uint32_t i = 1; !stop_; ++i) {
            int64_t committed = 0;
            if (!window.Fill(ColourOf(i), &committed)) return;
            {
              std::lock_guard<std::mutex> lock(mutex_);
              changes_.push_back({i, committed});
            }
            next += period;
            std::this_thread::sleep_until(next);
          }
        }) {}
  ~WaylandPainter() override {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::pair<int64_t, int64_t>> Drain() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(changes_, {});
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<int64_t, int64_t>> changes_;
  std::thread thread_;
};

uint32_t FirstPixel(const uint8_t* bgr) { return uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0]; }

void Throughput(ChangeSource& painter, double seconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int width, height;
  if (InitPrimaryMonitorCapture(&width, &height) != 1 || SetPixelFormatInt(SCRIVEL_LAYOUT_BGR) != 1) {
    std::printf("capture did not start\n");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  painter.Drain();  // changes before the measured time
  int64_t counter, startFrames, endFrames;
  GetLastFrameTiming(&counter, &startFrames);
  const double cpuStart = CpuSeconds();
  const auto start = Clock::now();
  double longestCall = 0;
  int taken = 0, polls = 0;
  for (auto next = start; Clock::now() - start < std::chrono::duration<double>(seconds);) {
    const auto before = Clock::now();
    int stride, size;
    const uint8_t* frame = GetCapturedFramePtr(&stride, &size);
    const auto borrowed = Clock::now();
    double spent = Seconds(borrowed - before);
    if (frame) {
      ++taken;
      const auto released = Clock::now();
      ReleaseCapturedFrame();
      spent += Seconds(Clock::now() - released);
    }
    longestCall = std::max(longestCall, spent);
    ++polls;
    next += std::chrono::microseconds(33333);
    std::this_thread::sleep_until(next);
  }
  const double elapsed = Seconds(Clock::now() - start);
  GetLastFrameTiming(&counter, &endFrames);
  const double cpu = CpuSeconds() - cpuStart;
  const long delivered = long(endFrames - startFrames);
  const long changes = long(painter.Drain().size());
  CleanupCapture();
  std::printf("60 Hz changes, layout 2, %.1f s:\n", elapsed);
  std::printf("  changes made %ld (%.1f/s), frames delivered %ld (%.1f/s)\n", changes, changes / elapsed, delivered,
              delivered / elapsed);
  std::printf("  CPU of this process %.3f s: %.2f ms per delivered frame\n", cpu, 1000 * cpu / std::max(1L, delivered));
  std::printf("  reader at 30 fps: %d polls, %d frames taken, longest borrow+release call %.3f ms\n", polls, taken,
              1000 * longestCall);
}

void Latency(ChangeSource& painter, double seconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int width, height;
  if (InitPrimaryMonitorCapture(&width, &height) != 1 || SetPixelFormatInt(SCRIVEL_LAYOUT_BGR) != 1) return;
  std::vector<uint8_t> frame(size_t(width) * height * 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  painter.Drain();
  std::vector<std::pair<uint32_t, int64_t>> seen;  // colour, clock reading when it was readable
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    if (GetCapturedFrame(frame.data(), int(frame.size())) == 1)
      seen.push_back({FirstPixel(frame.data()), Clock::now().time_since_epoch().count()});
  }
  CleanupCapture();
  std::vector<std::pair<int64_t, int64_t>> changes = painter.Drain();
  std::vector<double> latencies;
  std::set<uint32_t> colours;
  for (auto& s : seen) colours.insert(s.first);
  size_t deliveredChanges = 0;
  for (auto& change : changes) {
    const uint32_t colour = ColourOf(uint32_t(change.first));
    auto first = std::find_if(seen.begin(), seen.end(), [&](auto& s) { return s.first == colour; });
    if (first == seen.end()) continue;
    ++deliveredChanges;
    latencies.push_back((first->second - change.second) / 1e6);
  }
  std::sort(latencies.begin(), latencies.end());
  // The last change may still be on its way when the phase ends.
  std::printf("30 Hz changes, waiting reader, %.1f s:\n", seconds);
  std::printf("  changes made %zu, seen by the reader %zu (%zu frames read)\n", changes.size(), deliveredChanges,
              seen.size());
  if (!latencies.empty())
    std::printf("  change to readable: median %.2f ms, 95th percentile %.2f ms, max %.2f ms\n",
                latencies[latencies.size() / 2], latencies[latencies.size() * 95 / 100], latencies.back());
}

void Conversion() {
  using namespace scrivel;
  std::vector<uint8_t> source(size_t(kWidth) * kHeight * 4);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 31 + (i >> 12));
  const MappedImage image = {source.data(), size_t(kWidth) * 4, kWidth, kHeight, SourceOrder::kBGRA};
  std::printf("conversion of a 1920 x 1080 frame (median of 40):\n");
  for (int layout : {kLayoutBGRA, kLayoutRGBA, kLayoutBGR}) {
    std::vector<uint8_t> buffer, copy(size_t(kWidth) * kHeight * BytesPerPixel(layout));
    std::vector<double> converted, copied;
    for (int run = 0; run < 41; ++run) {
      auto t0 = Clock::now();
      ConvertFrame(image, {kWidth, kHeight, layout, 0, 0}, buffer);
      auto t1 = Clock::now();
      std::memcpy(copy.data(), source.data(), copy.size());
      auto t2 = Clock::now();
      if (run == 0) continue;  // the first run grows the buffer
      converted.push_back(Seconds(t1 - t0));
      copied.push_back(Seconds(t2 - t1));
    }
    std::sort(converted.begin(), converted.end());
    std::sort(copied.begin(), copied.end());
    const double c = converted[converted.size() / 2], m = copied[copied.size() / 2];
    std::printf("  layout %d: %.3f ms, memcpy of its %zu bytes %.3f ms, ratio %.2f\n", layout, 1000 * c, copy.size(),
                1000 * m, c / m);
  }
}

}  // namespace

// The Wayland phases, in a process of their own (this program run again
// with --wayland): the screen layer keeps the display it opened first.
int RunOnWayland(double seconds) {
  std::string why;
  if (!kestrin_test::CanStartWaylandSession(&why)) {
    std::printf("Wayland: skipped, %s\n", why.c_str());
    return 0;
  }
  kestrin_test::WaylandSession session(kWidth, kHeight);
  if (!session.running()) {
    std::printf("Wayland: no session: %s\n", session.error().c_str());
    return 1;
  }
  session.Enter();
  kestrin_test::WaylandWindow window(session);
  if (!window.shown()) {
    std::printf("Wayland: no window: %s\n", window.error().c_str());
    return 1;
  }
  std::printf("Wayland (headless sway at 60 Hz, portal and PipeWire):\n");
  {
    WaylandPainter painter(window, 30);
    Latency(painter, seconds);
  }
  {
    WaylandPainter painter(window, 60);
    Throughput(painter, seconds);
  }
  for (const std::string& left : session.Stop()) std::printf("left running: %s\n", left.c_str());
  return 0;
}

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool wayland = argc > 1 && std::strcmp(argv[1], "--wayland") == 0;
  const int secondsArgument = wayland ? 2 : 1;
  const double seconds = argc > secondsArgument ? std::max(1.0, std::atof(argv[secondsArgument])) : 5.0;
  if (wayland) return RunOnWayland(seconds);
  Conversion();
  {
    kestrin_test::XvfbServer server(kWidth, kHeight);
    if (!server.running()) {
      std::printf("no Xvfb: %s\n", server.error().c_str());
      return 1;
    }
    setenv("DISPLAY", server.name().c_str(), 1);
    std::printf("X11 (Xvfb):\n");
    {
      Painter painter(server.name(), 60);
      Throughput(painter, seconds);
    }
    {
      Painter painter(server.name(), 30);
      Latency(painter, seconds);
    }
  }
  std::fflush(stdout);
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  const std::string again = std::string("'") + self + "' --wayland " + std::to_string(seconds);
  return std::system(again.c_str()) == 0 ? 0 : 1;
}
