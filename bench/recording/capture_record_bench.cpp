// The graphics-capture recorder as the demo program runs it: 30 s at 30 fps
// of a 1920 x 1080 Xvfb of its own with the demo's encoder settings, in the
// scenes of screen_record_bench ((a) a still desktop with one small window
// animating, (b) full-screen motion) and (c) the demo's own moving content
// (kestrin_demo_scene), recorded
//   - by the recorder with frames encoded on the caller's thread,
//   - by the recorder with one encoder thread behind rings of several sizes,
//   - by kestrin_demo itself (the export's design),
//   - and, in the same run, by ffmpeg -f x11grab ... -c:v libwebp_anim.
// Every recording runs in a process of its own: frames in the file against
// the expected ones, CPU seconds and peak memory are that process's (wait4).
// Then peak memory against the recording's length, scene (a).
//
//   capture_record_bench [seconds] [ring slots...]   (default 30; 0 = the export's ring)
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
#include "recording/graphics_capture_recorder.h"
#include "recording_bench_support.h"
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
Usage RecordOurs(const std::string& path, int seconds, kestrin::EncoderDesign design, int slots) {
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

void PrintHeader() {
  std::printf("| %-10s | %-24s | %-20s | %-8s | %-8s | %-8s | %-7s |\n", "scene", "recorder", "frames in file",
              "CPU s", "peak MiB", "taken", "dropped");
  std::printf("|------------|--------------------------|----------------------|----------|----------|----------|"
              "---------|\n");
}

void PrintRow(const char* scene, const std::string& who, const Usage& usage, int frames, int expected,
              const std::string& taken, const std::string& dropped) {
  std::printf("| %-10s | %-24s | %4d / %d = %5.1f %% | %8.2f | %8.1f | %8s | %7s |%s\n", scene, who.c_str(), frames,
              expected, 100.0 * frames / expected, usage.cpuSeconds, usage.peakKb / 1024.0, taken.c_str(),
              dropped.c_str(), usage.ok ? "" : " (failed)");
  std::fflush(stdout);
}

std::string Count(const Usage& usage, size_t index) {
  return usage.values.size() > index ? std::to_string(static_cast<long>(usage.values[index])) : "-";
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  std::vector<int> slotCounts;
  for (int i = 2; i < argc; ++i) slotCounts.push_back(std::max(0, std::atoi(argv[i])));
  if (slotCounts.empty()) slotCounts = {0, 8, 16};
  const std::unique_ptr<kestrin_test::XvfbServer> server = StartBenchScreen();
  if (!server) return 1;
  kestrin_test::TempDir dir;
  const bool haveFfmpeg = kestrin_test::HaveProgram("ffmpeg");
  const int expected = seconds * kFps;

  std::printf("%d s at %d fps, 1920 x 1080, the demo's settings (taken and dropped: the recorder's own counts)\n",
              seconds, kFps);
  PrintHeader();
  for (Content content : {Content::StillDesktop, Content::FullMotion, Content::DemoScene}) {
    const char* name = ContentName(content);
    const pid_t animator = StartContent(server->name(), content);
    const std::string path = dir.File("ours.webp");
    Usage usage = RecordOurs(path, seconds, kestrin::EncoderDesign::CallerThread, 0);
    PrintRow(name, "caller thread", usage, FramesInFile(path), expected, Count(usage, 1), Count(usage, 2));
    for (int slots : slotCounts) {
      usage = RecordOurs(path, seconds, kestrin::EncoderDesign::EncoderThread, slots);
      const std::string who = slots ? "encoder thread, " + std::to_string(slots) + " slots" : "encoder thread";
      PrintRow(name, who, usage, FramesInFile(path), expected, Count(usage, 1), Count(usage, 2));
    }
    if (seconds == 30) {
      usage = RecordDemo(server->name(), dir.path());
      PrintRow(name, "kestrin_demo", usage, FramesInFile(dir.File("Captured_1920x1080.webp")), expected, "-", "-");
    }
    if (haveFfmpeg) {
      const std::string ffmpegPath = dir.File("ffmpeg.webp");
      usage = RecordFfmpeg(server->name(), ffmpegPath, seconds);
      PrintRow(name, "ffmpeg x11grab", usage, FramesInFile(ffmpegPath), expected, "-", "-");
    }
    StopScene(animator);
  }

  std::printf("\nPeak memory against length, scene (a), encoder thread (the export's ring):\n");
  const pid_t animator = StartContent(server->name(), Content::StillDesktop);
  for (int length : {seconds / 2, seconds, seconds * 2}) {
    const Usage usage =
        RecordOurs(dir.File("length.webp"), std::max(1, length), kestrin::EncoderDesign::EncoderThread, 0);
    std::printf("  %3d s: %7.1f MiB, %d frames, file %lld bytes\n", std::max(1, length), usage.peakKb / 1024.0,
                FramesInFile(dir.File("length.webp")),
                static_cast<long long>(kestrin_test::ReadBytes(dir.File("length.webp")).size()));
  }
  StopScene(animator);
  return 0;
}
