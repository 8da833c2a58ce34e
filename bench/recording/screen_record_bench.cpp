// The GDI screen recorder on a 1920 x 1080 Xvfb of its own, for 10 s at
// 30 fps with the demo program's encoder settings, in two scenes:
//   (a) a still desktop with one small window animating,
//   (b) full-screen motion,
// each recorded by our recorder in its three encoder designs (on the caller's
// thread; on one encoder thread behind a bounded ring; changed areas on a
// thread per core, the exports' design) and, in the same run,
// by ffmpeg -f x11grab ... -c:v libwebp_anim -quality 50 -compression_level 0.
// Every recording runs in a process of its own: CPU seconds and peak memory
// are that process's (wait4). Also: the time of one 1080p BitBlt from the
// screen with MIT-SHM and with XGetImage, where the time of a full-motion
// frame goes, and peak memory against the recording's length.
//
//   screen_record_bench [seconds]     (default 10)
#include <unistd.h>

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/gdi_testing.h"
#include "kernel/clock.h"
#include "frame/result_code.h"
#include "recording/screen_recorder.h"
#include "recording_bench_support.h"
#include "test_screen.h"
#include "test_support.h"

namespace {

using namespace recording_bench;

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
  switch (design) {
    case kestrin::EncoderDesign::CallerThread: return "ours, caller thread";
    case kestrin::EncoderDesign::EncoderThread: return "ours, encoder thread";
    case kestrin::EncoderDesign::ChangedAreas: break;
  }
  return "ours, changed areas";
}

void PrintRow(const char* scene, const char* who, const Usage& usage, int frames, int expected, double captured,
              double dropped) {
  std::printf("| %-14s | %-22s | %6d / %d = %5.1f %% | %8.2f | %8.1f | %9.0f | %7.0f |\n", scene, who, frames,
              expected, 100.0 * frames / expected, usage.cpuSeconds, usage.peakKb / 1024.0, captured, dropped);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::unique_ptr<kestrin_test::XvfbServer> server = StartBenchScreen();
  if (!server) return 1;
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
    const char* sceneName = SceneName(scene);
    const pid_t animator = StartScene(server->name(), scene);
    for (kestrin::EncoderDesign design : {kestrin::EncoderDesign::CallerThread, kestrin::EncoderDesign::EncoderThread,
                                          kestrin::EncoderDesign::ChangedAreas}) {
      const std::string path = dir.File("ours.webp");
      const Usage ours = RecordOurs(path, seconds, design);
      PrintRow(sceneName, DesignName(design), ours, FramesInFile(path), expected,
               ours.values.size() > 1 ? ours.values[1] : -1, ours.values.size() > 2 ? ours.values[2] : -1);
    }
    if (haveFfmpeg) {
      const std::string path = dir.File("ffmpeg.webp");
      const Usage ffmpeg = RecordFfmpeg(server->name(), path, seconds);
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

  std::printf("\nPeak memory against length, scene (a), changed areas:\n");
  const pid_t animator = StartScene(server->name(), Scene::StillDesktop);
  for (int length : {seconds / 2, seconds, seconds * 2}) {
    const Usage usage = RecordOurs(dir.File("length.webp"), std::max(1, length), kestrin::EncoderDesign::ChangedAreas);
    std::printf("  %3d s: %7.1f MiB, file %lld bytes\n", std::max(1, length), usage.peakKb / 1024.0,
                static_cast<long long>(kestrin_test::ReadBytes(dir.File("length.webp")).size()));
  }
  StopScene(animator);
  return 0;
}
