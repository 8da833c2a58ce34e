// The graphics-capture recorder as the demo program runs it: 30 s at 30 fps
// of a 1920 x 1080 Xvfb of its own with the demo's encoder settings, in three
// scenes: (a) a still desktop with one small window animating, (b) full-screen
// motion, (c) the demo's own moving content (kestrin_demo_scene). In each
// scene, one after the other:
//   - today's single encoder (libwebp's animation encoder on one thread
//     behind a ring),
//   - the changed-area encoder on a thread per core (the export's design),
//   - kestrin_demo itself (at 30 s only),
//   - ffmpeg -f x11grab ... -c:v libwebp_anim at the same settings.
// Every recording runs in a process of its own: frames in the file against
// the expected ones, CPU seconds (and per frame kept) and peak memory are
// that process's (wait4). Then the two designs on the very same frames
// (size, PSNR, CPU), and peak memory against the recording's length.
// Pin it to cores with taskset; the load is printed at the start and the end.
//
//   capture_record_bench [seconds]   (default 30)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frame/result_code.h"
#include "frame/worker_pool.h"
#include "recording/graphics_capture_recorder.h"
#include "recording_bench_support.h"
#include "same_frames.h"
#include "test_screen.h"
#include "test_support.h"

namespace {

using namespace recording_bench;

enum class Content { StillDesktop, FullMotion, DemoScene };

const char* ContentName(Content content) {
  switch (content) {
    case Content::StillDesktop: return SceneName(Scene::StillDesktop);
    case Content::FullMotion: return SceneName(Scene::FullMotion);
    case Content::DemoScene: break;
  }
  return "(c) demo";
}

pid_t StartContent(const std::string& display, Content content) {
  if (content != Content::DemoScene)
    return StartScene(display, content == Content::StillDesktop ? Scene::StillDesktop : Scene::FullMotion);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    execl(KESTRIN_DEMO_SCENE_PATH, KESTRIN_DEMO_SCENE_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  usleep(1500000);
  return pid;
}

// values: result, frames taken, frames dropped, cycles
Usage RecordOurs(const std::string& path, int seconds, kestrin::EncoderDesign design, int slots = 0) {
  return RunChild([&] {
    WebPConfig config = DemoConfig();
    const std::u16string output(path.begin(), path.end());
    const kestrin::CaptureRecording recording = {0, 0, kWidth, kHeight, seconds, kFps, output.c_str(), true, 0,
                                                 &config, nullptr};
    kestrin::CaptureLibrary library;
    if (!library.Bind(KESTRIN_CAPTURE_PATH)) return std::vector<double>{-6};
    kestrin::CaptureStatistics statistics;
    // The statistics lines would mix with the table.
    std::fflush(stdout);
    freopen("/dev/null", "w", stdout);
    const auto result = kestrin::RecordThroughLibrary(recording, library, design, &statistics, slots);
    return std::vector<double>{static_cast<double>(kestrin::Code(result)),
                               static_cast<double>(statistics.frames + statistics.dropped),
                               static_cast<double>(statistics.dropped), static_cast<double>(statistics.cycles)};
  });
}

// The demo program from a copy in `folder` (its file goes beside it), with
// the capture library beside it; no key press needed (input is empty).
Usage RecordDemo(const std::string& display, const std::string& folder) {
  kestrin_test::Run("cp '" KESTRIN_DEMO_PATH "' '" KESTRIN_CAPTURE_PATH "' '" + folder + "/'");
  std::fflush(stdout);
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stdout);
    const std::string program = folder + "/kestrin_demo";
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return WaitFor(pid, start);
}

std::string Load() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  char text[64] = "?";
  if (file) {
    if (!std::fgets(text, sizeof text, file)) text[0] = 0;
    std::fclose(file);
  }
  std::string load(text);
  return load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1));
}

void PrintHeader() {
  std::printf("| %-10s | %-22s | %-20s | %-7s | %-12s | %-8s | %-6s | %-7s |\n", "scene", "recorder", "frames in file",
              "CPU s", "CPU ms/frame", "peak MiB", "taken", "dropped");
  std::printf("|------------|------------------------|----------------------|---------|--------------|----------|"
              "--------|---------|\n");
}

void PrintRow(const char* scene, const std::string& who, const Usage& usage, int frames, int expected,
              const std::string& taken, const std::string& dropped) {
  std::printf("| %-10s | %-22s | %4d / %d = %5.3f | %7.2f | %12.1f | %8.1f | %6s | %7s |%s\n", scene, who.c_str(),
              frames, expected, double(frames) / expected, usage.cpuSeconds,
              frames > 0 ? 1000.0 * usage.cpuSeconds / frames : 0.0, usage.peakKb / 1024.0, taken.c_str(),
              dropped.c_str(), usage.ok ? "" : " (failed)");
  std::fflush(stdout);
}

std::string Count(const Usage& usage, size_t index) {
  return usage.values.size() > index ? std::to_string(static_cast<long>(usage.values[index])) : "-";
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const std::unique_ptr<kestrin_test::XvfbServer> server = StartBenchScreen();
  if (!server) return 1;
  kestrin_test::TempDir dir;
  const bool haveFfmpeg = kestrin_test::HaveProgram("ffmpeg");
  const int expected = seconds * kFps;
  const Content contents[] = {Content::StillDesktop, Content::FullMotion, Content::DemoScene};

  std::printf("%d s at %d fps, 1920 x 1080, the demo's settings; %u cores to run on; load %s at the start\n"
              "(taken and dropped: the recorder's own counts)\n",
              seconds, kFps, kestrin::WorkerThreadsForCores(), Load().c_str());
  PrintHeader();
  for (Content content : contents) {
    const char* name = ContentName(content);
    const pid_t animator = StartContent(server->name(), content);
    const std::string path = dir.File("ours.webp");
    for (kestrin::EncoderDesign design : {kestrin::EncoderDesign::EncoderThread, kestrin::EncoderDesign::ChangedAreas}) {
      const Usage usage = RecordOurs(path, seconds, design);
      PrintRow(name, design == kestrin::EncoderDesign::EncoderThread ? "single encoder" : "changed areas", usage,
               FramesInFile(path), expected, Count(usage, 1), Count(usage, 2));
    }
    if (seconds == 30) {
      const Usage usage = RecordDemo(server->name(), dir.path());
      PrintRow(name, "kestrin_demo", usage, FramesInFile(dir.File("Captured_1920x1080.webp")), expected, "-", "-");
    }
    if (haveFfmpeg) {
      const std::string ffmpegPath = dir.File("ffmpeg.webp");
      const Usage usage = RecordFfmpeg(server->name(), ffmpegPath, seconds);
      PrintRow(name, "ffmpeg x11grab", usage, FramesInFile(ffmpegPath), expected, "-", "-");
    }
    StopScene(animator);
  }

  std::printf("\nPeak memory against length, scene (a), changed areas:\n");
  const pid_t animator = StartContent(server->name(), Content::StillDesktop);
  for (int length : {seconds, seconds * 2, seconds * 4}) {
    const Usage usage = RecordOurs(dir.File("length.webp"), length, kestrin::EncoderDesign::ChangedAreas);
    std::printf("  %3d s: %7.1f MiB, %d frames, file %lld bytes\n", length, usage.peakKb / 1024.0,
                FramesInFile(dir.File("length.webp")),
                static_cast<long long>(kestrin_test::ReadBytes(dir.File("length.webp")).size()));
    std::fflush(stdout);
  }
  StopScene(animator);
  // Last: the copies take the process's own X connection, which no child
  // recording may share.
  std::printf("\nThe same 60 frames (copied at 30 fps, handed over at 30 fps), the demo's settings and key frames:\n");
  std::printf("| %-10s | %-16s | %-10s | %-11s | %-11s | %-12s | %-6s |\n", "scene", "encoder", "bytes", "PSNR mean",
              "PSNR min", "CPU ms/frame", "frames");
  std::printf("|------------|------------------|------------|-------------|-------------|--------------|--------|\n");
  WebPConfig config = DemoConfig();
  const kestrin::KeyFrameLimits keyFrames = kestrin::KeyFrameLimitsFor(30, kFps);
  for (Content content : contents) {
    const pid_t animator = StartContent(server->name(), content);
    const CopiedFrames copied = CopyScreen(kWidth, kHeight, 60);
    StopScene(animator);
    SameFramesResult results[2];
    for (int d = 0; d < 2; ++d) {
      results[d] = EncodeSameFrames(copied, d == 0 ? SameFramesDesign::SingleEncoder : SameFramesDesign::ChangedAreas,
                                    config, keyFrames);
      std::printf("| %-10s | %-16s | %10.0f | %8.2f dB | %8.2f dB | %12.1f | %6.0f |%s\n", ContentName(content),
                  d == 0 ? "single encoder" : "changed areas", results[d].bytes, results[d].meanPsnr,
                  results[d].minPsnr, 1000 * results[d].cpuSeconds / 60, results[d].framesInFile,
                  results[d].ok ? "" : " (failed)");
    }
    std::printf("| %-10s | %-16s | %10.3f | %+8.2f dB | %+8.2f dB | %12.3f |        |\n", ContentName(content),
                "changed / single", results[1].bytes / results[0].bytes, results[1].meanPsnr - results[0].meanPsnr,
                results[1].minPsnr - results[0].minPsnr, results[1].cpuSeconds / results[0].cpuSeconds);
    std::fflush(stdout);
  }

  std::printf("\nload %s at the end\n", Load().c_str());
  return 0;
}
