// The GDI screen recorder on a 1920 x 1080 Xvfb of its own, for 10 s at
// 30 fps with the demo program's encoder settings, in two scenes:
//   (a) a still desktop with one small window animating,
//   (b) full-screen motion,
// each recorded by our recorder in both encoder designs (on the caller's
// thread; on one encoder thread behind a bounded ring) and, in the same run,
// by ffmpeg -f x11grab ... -c:v libwebp_anim -quality 50 -compression_level 0.
// Every recording runs in a process of its own: CPU seconds and peak memory
// are that process's (wait4). Also: the time of one 1080p BitBlt from the
// screen with MIT-SHM and with XGetImage, where the time of a full-motion
// frame goes, and peak memory against the recording's length.
//
//   screen_record_bench [seconds]     (default 10)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/gdi_testing.h"
#include "kernel/clock.h"
#include "frame/result_code.h"
#include "recording/screen_recorder.h"
#include "test_screen.h"
#include "test_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFps = 30;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// ---- child processes, measured ----

struct Usage {
  bool ok = false;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  long peakKb = 0;
  std::vector<double> values;  // what the child reported through its pipe
};

// Waits for a child and reads what it used.
Usage WaitFor(pid_t pid, double start) {
  Usage usage;
  int status = 0;
  rusage r{};
  wait4(pid, &status, 0, &r);
  usage.wallSeconds = Now() - start;
  usage.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  usage.cpuSeconds = r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
  usage.peakKb = r.ru_maxrss;
  return usage;
}

// Runs `body` in a child process; the doubles it returns come back through a pipe.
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
    _exit(0);
  }
  close(fds[1]);
  std::vector<double> buffer(64);
  ssize_t got = 0, n;
  while ((n = read(fds[0], reinterpret_cast<char*>(buffer.data()) + got, buffer.size() * sizeof(double) - got)) > 0)
    got += n;
  close(fds[0]);
  Usage usage = WaitFor(pid, start);
  usage.values.assign(buffer.begin(), buffer.begin() + got / static_cast<ssize_t>(sizeof(double)));
  return usage;
}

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

// ---- the scenes, drawn by a process of their own ----

enum class Scene { StillDesktop, FullMotion };

// A desktop-like backdrop: gradients and blocks of fine detail.
uint32_t BackdropPixel(int x, int y) {
  const uint32_t r = static_cast<uint32_t>(40 + x * 60 / kWidth), g = static_cast<uint32_t>(70 + y * 80 / kHeight);
  const uint32_t b = ((x / 160 + y / 120) % 2) ? 140u : 110u;
  const bool detail = (x % 240 < 180) && (y % 90 < 14) && ((x * 7 + y * 3) % 5 < 2);
  return detail ? 0x202020u : (r << 16 | g << 8 | b);
}

// Motion: a pattern twice the screen's width, scrolled across it.
uint32_t MotionPixel(int x, int y) {
  const double fx = x / 97.0, fy = y / 61.0;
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
  attributes.override_redirect = True;
  attributes.background_pixel = 0;
  const Window root = client.root();
  const Window full = XCreateWindow(d, root, 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect | CWBackPixel, &attributes);
  XMapWindow(d, full);
  const int patternWidth = scene == Scene::FullMotion ? 2 * kWidth : kWidth;
  Pixmap pattern = XCreatePixmap(d, full, patternWidth, kHeight, DefaultDepth(d, screen));
  GC gc = XCreateGC(d, full, 0, nullptr);
  XImage* image = XCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, 0, nullptr,
                               patternWidth, kHeight, 32, 0);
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
      XCopyArea(d, pattern, full, gc, static_cast<int>(frame * 12 % kWidth), 0, kWidth, kHeight, 0, 0);
    } else {
      // A bar moving across a window whose colour steps with every change.
      XSetForeground(d, gc, static_cast<unsigned long>(0x303030 + (frame * 0x050301) % 0x808080));
      XFillRectangle(d, small, gc, 0, 0, 240, 160);
      XSetForeground(d, gc, 0xF0F0F0);
      XFillRectangle(d, small, gc, static_cast<int>(frame * 4 % 240), 0, 12, 160);
    }
    XSync(d, False);
    usleep(16667);
  }
}

pid_t StartScene(const std::string& display, Scene scene) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) Animate(display, scene);
  usleep(1500000);  // drawn and steady before the recording starts
  return pid;
}

void StopScene(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// ---- what is measured ----

WebPConfig DemoConfig() {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 0;
  config.quality = 50;
  config.method = 0;
  config.segments = 1;
  config.sns_strength = 1;
  config.filter_strength = 0;
  config.pass = 1;
  config.thread_level = 1;
  return config;
}

int FramesInFile(const std::string& path) {
  const std::vector<uint8_t> bytes = kestrin_test::ReadBytes(path);
  WebPData data = {bytes.data(), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (!demux) return -1;
  const int frames = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT));
  WebPDemuxDelete(demux);
  return frames;
}

Usage RecordOurs(const std::string& path, int seconds, kestrin::EncoderDesign design) {
  return RunChild([&] {
    WebPConfig config = DemoConfig();
    const std::u16string output(path.begin(), path.end());
    const kestrin::ScreenRecording recording = {0, 0, kWidth, kHeight, seconds, kFps, output.c_str(), false, 0,
                                                &config, nullptr};
    kestrin::RecordingCounts counts;
    const auto result = kestrin::RecordScreen(recording, kestrin::kScreenRecorder32, design, &counts);
    return std::vector<double>{static_cast<double>(kestrin::Code(result)), static_cast<double>(counts.captured),
                               static_cast<double>(counts.dropped)};
  });
}

Usage RecordFfmpeg(const std::string& display, const std::string& path, int seconds) {
  return RunProgram({"ffmpeg", "-y", "-loglevel", "error", "-f", "x11grab", "-framerate", std::to_string(kFps),
                     "-video_size", "1920x1080", "-i", display, "-c:v", "libwebp_anim", "-quality", "50",
                     "-compression_level", "0", "-t", std::to_string(seconds), path});
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The screen's DC and a 1080p 32-bit section in a memory DC, as the recorder has them.
struct ScreenCopy {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP section = nullptr;
  HGDIOBJ old = nullptr;
  ScreenCopy() {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(memory, section);
  }
  ~ScreenCopy() {
    SelectObject(memory, old);
    DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
  }
  void Copy() { BitBlt(memory, 0, 0, kWidth, kHeight, screen, 0, 0, SRCCOPY | CAPTUREBLT); }
};

// Milliseconds of one 1080p BitBlt from the screen into a 32-bit section:
// median and mean of 100.
std::vector<double> TimeScreenCopies(bool sharedMemory) {
  platform_gdi::UseSharedMemoryForScreen(sharedMemory);
  ScreenCopy copy;
  std::vector<double> times;
  for (int i = 0; i < 110; ++i) {
    const double start = Now();
    copy.Copy();
    if (i >= 10) times.push_back((Now() - start) * 1000);
  }
  double sum = 0;
  for (double t : times) sum += t;
  return {Median(times), sum / times.size()};
}

// Where a full-motion frame's time goes: copy, import, encoder add, and for
// comparison one still encode of the same picture (median ms of 60 frames).
std::vector<double> TimeFrameStages() {
  WebPConfig config = DemoConfig();
  ScreenCopy screen;
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(kWidth, kHeight, &options);
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.width = kWidth;
  picture.height = kHeight;
  picture.use_argb = 1;
  WebPPictureAlloc(&picture);
  std::vector<double> copy, import, add, still;
  for (int i = 0; i < 60; ++i) {
    const double t0 = Now();
    screen.Copy();
    const double t1 = Now();
    WebPPictureImportBGRX(&picture, static_cast<const uint8_t*>(screen.bits), kWidth * 4);
    const double t2 = Now();
    WebPAnimEncoderAdd(encoder, &picture, i * 33, &config);
    const double t3 = Now();
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    WebPEncode(&config, &picture);
    const double t4 = Now();
    WebPMemoryWriterClear(&writer);
    copy.push_back((t1 - t0) * 1000);
    import.push_back((t2 - t1) * 1000);
    add.push_back((t3 - t2) * 1000);
    still.push_back((t4 - t3) * 1000);
    usleep(33000);
  }
  WebPPictureFree(&picture);
  WebPAnimEncoderDelete(encoder);
  return {Median(copy), Median(import), Median(add), Median(still)};
}

const char* DesignName(kestrin::EncoderDesign design) {
  return design == kestrin::EncoderDesign::CallerThread ? "ours, caller thread" : "ours, encoder thread";
}

void PrintRow(const char* scene, const char* who, const Usage& usage, int frames, int expected, double captured,
              double dropped) {
  std::printf("| %-14s | %-22s | %6d / %d = %5.1f %% | %8.2f | %8.1f | %9.0f | %7.0f |\n", scene, who, frames,
              expected, 100.0 * frames / expected, usage.cpuSeconds, usage.peakKb / 1024.0, captured, dropped);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  if (!kestrin_test::HaveProgram("Xvfb")) {
    std::fprintf(stderr, "Xvfb is not installed\n");
    return 1;
  }
  kestrin_test::XvfbServer server(kWidth, kHeight);
  if (!server.running()) {
    std::fprintf(stderr, "Xvfb: %s\n", server.error().c_str());
    return 1;
  }
  setenv("DISPLAY", server.name().c_str(), 1);
  kestrin_test::TempDir dir;
  const bool haveFfmpeg = kestrin_test::HaveProgram("ffmpeg");
  const int expected = seconds * kFps;

  std::printf("1080p BitBlt from the screen (median / mean of 100, ms):\n");
  for (bool sharedMemory : {true, false}) {
    const Usage timing = RunChild([&] { return TimeScreenCopies(sharedMemory); });
    std::printf("  %-10s %6.2f / %6.2f\n", sharedMemory ? "MIT-SHM" : "XGetImage", timing.values.at(0),
                timing.values.at(1));
  }

  std::printf("\n%d s at %d fps, 1920 x 1080 (captured and dropped: our recorder's own counts)\n", seconds, kFps);
  std::printf("| %-14s | %-22s | %-22s | %-8s | %-8s | %-9s | %-7s |\n", "scene", "recorder", "frames in file",
              "CPU s", "peak MiB", "captured", "dropped");
  std::printf("|----------------|------------------------|------------------------|----------|----------|-----------|"
              "---------|\n");
  for (Scene scene : {Scene::StillDesktop, Scene::FullMotion}) {
    const char* sceneName = scene == Scene::StillDesktop ? "(a) still" : "(b) motion";
    const pid_t animator = StartScene(server.name(), scene);
    for (kestrin::EncoderDesign design : {kestrin::EncoderDesign::CallerThread, kestrin::EncoderDesign::EncoderThread}) {
      const std::string path = dir.File("ours.webp");
      const Usage ours = RecordOurs(path, seconds, design);
      PrintRow(sceneName, DesignName(design), ours, FramesInFile(path), expected,
               ours.values.size() > 1 ? ours.values[1] : -1, ours.values.size() > 2 ? ours.values[2] : -1);
    }
    if (haveFfmpeg) {
      const std::string path = dir.File("ffmpeg.webp");
      const Usage ffmpeg = RecordFfmpeg(server.name(), path, seconds);
      PrintRow(sceneName, "ffmpeg x11grab", ffmpeg, FramesInFile(path), expected, 0, 0);
    }
    if (scene == Scene::FullMotion) {
      const Usage stages = RunChild(TimeFrameStages);
      std::printf("\n(b) one frame, median ms: BitBlt %.2f, WebPPictureImportBGRX %.2f, WebPAnimEncoderAdd %.2f"
                  " (a still WebPEncode of the same picture: %.2f)\n",
                  stages.values.at(0), stages.values.at(1), stages.values.at(2), stages.values.at(3));
    }
    StopScene(animator);
  }

  std::printf("\nPeak memory against length, scene (a), encoder thread:\n");
  const pid_t animator = StartScene(server.name(), Scene::StillDesktop);
  for (int length : {seconds / 2, seconds, seconds * 2}) {
    const Usage usage = RecordOurs(dir.File("length.webp"), std::max(1, length), kestrin::EncoderDesign::EncoderThread);
    std::printf("  %3d s: %7.1f MiB, file %lld bytes\n", std::max(1, length), usage.peakKb / 1024.0,
                static_cast<long long>(kestrin_test::ReadBytes(dir.File("length.webp")).size()));
  }
  StopScene(animator);
  return 0;
}
