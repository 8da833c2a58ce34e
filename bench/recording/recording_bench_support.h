// What the recording benchmarks share: child processes measured for CPU
// time and peak memory, the two scenes drawn on a 1920 x 1080 Xvfb by a
// process of their own, the demo program's encoder settings, frames of a
// file, and ffmpeg's x11grab with libwebp_anim as the reference.
#pragma once

#include <sys/types.h>
#include <webp/encode.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrin_test {
class XvfbServer;
}

namespace recording_bench {

constexpr int kWidth = 1920, kHeight = 1080, kFps = 30;

double Now();

struct Usage {
  bool ok = false;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  long peakKb = 0;
  std::vector<double> values;  // what the child reported through its pipe
};

// Waits for a child and reads what it used.
Usage WaitFor(pid_t pid, double start);
// Runs `body` in a child process; the doubles it returns come back through a pipe.
Usage RunChild(const std::function<std::vector<double>()>& body);
// Runs a program with its output thrown away.
Usage RunProgram(std::vector<std::string> arguments);

// A kWidth x kHeight Xvfb of the benchmark's own, DISPLAY set to it; null
// (with the reason on standard error) when it cannot be started.
std::unique_ptr<kestrin_test::XvfbServer> StartBenchScreen();

// (a) a still desktop with one small window animating, (b) full-screen motion.
enum class Scene { StillDesktop, FullMotion };
const char* SceneName(Scene scene);
// Starts a process drawing `scene` at 60 changes a second, and waits until it is steady.
pid_t StartScene(const std::string& display, Scene scene);
void StopScene(pid_t pid);

// The demo program's encoder settings.
WebPConfig DemoConfig();
// Frames of an animated WebP file; -1 when it cannot be read.
int FramesInFile(const std::string& path);
// ffmpeg -f x11grab at kFps into libwebp_anim at the demo's settings.
Usage RecordFfmpeg(const std::string& display, const std::string& path, int seconds);

double Median(std::vector<double> values);

}  // namespace recording_bench
