/*
 * Runs recordings and animated X11 scenes in child processes and measures what each recording
 * costs. RunChild forks to call a function and RunProgram forks to start a program; both end in
 * WaitFor, which reaps the child and reads its resource usage. Scenes are separate children that
 * draw until killed, so a caller pairs StartScene with StopScene and records in between.
 * StartBenchScreen comes first, because it puts the server's name into DISPLAY, which later
 * children inherit.
 */
#include "recording_bench_support.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <webp/demux.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "demo_settings.h"
#include "test_screen.h"
#include "test_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace recording_bench {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Reaps pid and fills in its usage. start is taken before the fork, so the wall time includes
// process start-up. wait4 reports this child and the descendants it waited for, which keeps other
// runs out of the figures.
Usage WaitFor(pid_t pid, double start) {
  Usage usage;
  int status = 0;
  rusage r{};
  wait4(pid, &status, 0, &r);
  usage.wallSeconds = Now() - start;
  usage.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  usage.cpuSeconds = r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
  // Linux gives ru_maxrss in kilobytes.
  usage.peakKb = r.ru_maxrss;
  return usage;
}

// Runs body in a forked child and brings its numbers back through a pipe. Whatever else body
// changes in memory stays in the child, so results must be in the returned vector. A failed pipe
// gives a default Usage.
Usage RunChild(const std::function<std::vector<double>()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stdout);  // or the child would write what is buffered a second time
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::vector<double> values = body();
    const size_t bytes = values.size() * sizeof(double);
    if (write(fds[1], values.data(), bytes) != static_cast<ssize_t>(bytes)) _exit(2);
    // Leaves without running the exit handlers and destructors copied from the parent.
    _exit(0);
  }
  // Without this the parent would itself hold a write end open, and the read loop would never see
  // end of file.
  close(fds[1]);
  // Room for 64 values; anything beyond that is not read.
  std::vector<double> buffer(64);
  ssize_t got = 0, n;
  while ((n = read(fds[0], reinterpret_cast<char*>(buffer.data()) + got, buffer.size() * sizeof(double) - got)) > 0)
    got += n;
  close(fds[0]);
  // Waiting comes after the pipe is drained, so the child cannot be stuck writing while the parent
  // waits for it.
  Usage usage = WaitFor(pid, start);
  usage.values.assign(buffer.begin(), buffer.begin() + got / static_cast<ssize_t>(sizeof(double)));
  return usage;
}

// Runs a program found through PATH with its output discarded. If it cannot be started the child
// exits with 127, which shows up as ok being false.
Usage RunProgram(std::vector<std::string> arguments) {
  std::fflush(stdout);
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return WaitFor(pid, start);
}

// Returns null, with the reason on stderr, when there is no usable server. The caller owns the
// result and has to keep it for as long as anything draws or records.
std::unique_ptr<kestrin_test::XvfbServer> StartBenchScreen() {
  if (!kestrin_test::HaveProgram("Xvfb")) {
    std::fprintf(stderr, "Xvfb is not installed\n");
    return nullptr;
  }
  auto server = std::make_unique<kestrin_test::XvfbServer>(kWidth, kHeight);
  if (!server->running()) {
    std::fprintf(stderr, "Xvfb: %s\n", server->error().c_str());
    return nullptr;
  }
  setenv("DISPLAY", server->name().c_str(), 1);
  return server;
}

const char* SceneName(Scene scene) { return scene == Scene::StillDesktop ? "(a) still" : "(b) motion"; }

namespace {

// A desktop-like backdrop: gradients and blocks of fine detail.
uint32_t BackdropPixel(int x, int y) {
  const uint32_t r = static_cast<uint32_t>(40 + x * 60 / kWidth), g = static_cast<uint32_t>(70 + y * 80 / kHeight);
  const uint32_t b = ((x / 160 + y / 120) % 2) ? 140u : 110u;
  // Dark dots, two of every five pixels along a row, in strips 180 wide and 14 high: they stand in
  // for lines of text.
  const bool detail = (x % 240 < 180) && (y % 90 < 14) && ((x * 7 + y * 3) % 5 < 2);
  return detail ? 0x202020u : (r << 16 | g << 8 | b);
}

// Motion: a pattern twice the screen's width, scrolled across it.
uint32_t MotionPixel(int x, int y) {
  const double fx = x / 97.0, fy = y / 61.0;
  // 127 plus or minus 120 stays within 7 to 247, so no channel spills into its neighbour when
  // packed.
  const auto r = static_cast<uint32_t>(127 + 120 * std::sin(fx + std::cos(fy)));
  const auto g = static_cast<uint32_t>(127 + 120 * std::sin(fy * 1.3 - fx * 0.4));
  const auto b = static_cast<uint32_t>(((x / 64) ^ (y / 64)) & 1 ? 200 : 60);
  return r << 16 | g << 8 | b;
}

// Draws the scene at 60 changes a second until it is killed.
[[noreturn]] void Animate(const std::string& display, Scene scene) {
  kestrin_test::XClient client(display);
  Display* d = client.display();
  const int screen = DefaultScreen(d);
  XSetWindowAttributes attributes{};
  // Keeps a window manager, if there is one, from moving or framing the windows.
  attributes.override_redirect = True;
  attributes.background_pixel = 0;
  const Window root = client.root();
  const Window full = XCreateWindow(d, root, 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect | CWBackPixel, &attributes);
  XMapWindow(d, full);
  const int patternWidth = scene == Scene::FullMotion ? 2 * kWidth : kWidth;
  Pixmap pattern = XCreatePixmap(d, full, patternWidth, kHeight, DefaultDepth(d, screen));
  GC gc = XCreateGC(d, full, 0, nullptr);
  XSetGraphicsExposures(d, gc, False);  // no NoExpose event per copy, which nobody reads
  XImage* image = XCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, 0, nullptr,
                               patternWidth, kHeight, 32, 0);
  // Allocated with malloc because XDestroyImage releases data with free. The size uses
  // bytes_per_line, which Xlib works out from the depth and padding.
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * kHeight));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < patternWidth; ++x)
      XPutPixel(image, x, y, scene == Scene::FullMotion ? MotionPixel(x, y) : BackdropPixel(x, y));
  XPutImage(d, pattern, gc, image, 0, 0, 0, 0, patternWidth, kHeight);
  XDestroyImage(image);
  XCopyArea(d, pattern, full, gc, 0, 0, kWidth, kHeight, 0, 0);
  Window small = 0;
  if (scene == Scene::StillDesktop) {
    small = XCreateWindow(d, root, 840, 460, 240, 160, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(d, small);
  }
  XSync(d, False);
  for (long frame = 0;; ++frame) {
    if (scene == Scene::FullMotion) {
      // The offset stays below kWidth, so the copied area ends inside the pattern of twice that
      // width. At 1920 wide it jumps back to 0 after 160 frames.
      XCopyArea(d, pattern, full, gc, static_cast<int>(frame * 12 % kWidth), 0, kWidth, kHeight, 0, 0);
    } else {
      // A bar moving across a window whose colour steps with every change.
      XSetForeground(d, gc, static_cast<unsigned long>(0x303030 + (frame * 0x050301) % 0x808080));
      // Repainting the whole window also removes the bar from its previous place.
      XFillRectangle(d, small, gc, 0, 0, 240, 160);
      XSetForeground(d, gc, 0xF0F0F0);
      XFillRectangle(d, small, gc, static_cast<int>(frame * 4 % 240), 0, 12, 160);
    }
    // Waits until the server has handled the drawing, so requests cannot pile up faster than they
    // are shown.
    XSync(d, False);
    usleep(16667);
  }
}

}  // namespace

// Forks a child that never returns from Animate; the caller must end it with StopScene.
pid_t StartScene(const std::string& display, Scene scene) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) Animate(display, scene);
  usleep(1500000);  // drawn and steady before the recording starts
  return pid;
}

// SIGKILL because the scene has no way to finish by itself. The wait reaps it, so it is gone
// before another scene starts.
void StopScene(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

WebPConfig DemoConfig() {
  WebPConfig config;
  WebPConfigInit(&config);
  // Runs after the defaults are set, as WebPConfigInit would overwrite the demo's fields.
  demo::SetDemoEncoderFields(config);
  return config;
}

// Gives -1 when the file cannot be parsed as WebP. The demuxer reads from bytes without copying,
// so bytes must outlive it.
int FramesInFile(const std::string& path) {
  const std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
  WebPData data = {bytes.data(), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (!demux) return -1;
  const int frames = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT));
  WebPDemuxDelete(demux);
  return frames;
}

Usage RecordFfmpeg(const std::string& display, const std::string& path, int seconds) {
  // The rate follows kFps, but the size is spelled out and must be changed along with kWidth and
  // kHeight.
  return RunProgram({"ffmpeg", "-y", "-loglevel", "error", "-f", "x11grab", "-framerate", std::to_string(kFps),
                     "-video_size", "1920x1080", "-i", display, "-c:v", "libwebp_anim", "-quality", "50",
                     "-compression_level", "0", "-t", std::to_string(seconds), path});
}

// Sorts its own copy. An even count gives the upper of the two middle values: 1, 2, 3, 4 gives 3.
// An empty list gives 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace recording_bench
