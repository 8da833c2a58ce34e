// The demo program: records the primary monitor for 30 seconds at 30 frames
// per second through the capture library into Captured_<w>x<h>.webp beside
// the program (in the current folder when the program's folder is not
// writable, as installed, and then it says where), telling on the console
// what it does. It takes no arguments;
// it waits 3 s before recording (a key press starts at once) and for a key
// press at the end. Exit code 0 on every path.
#include <cstdio>
#include <string>

#include "console_keys.h"
#include "kernel/wide_string.h"
#include "demo_settings.h"
#include "frame/diagnostics.h"
#include "frame/module_state.h"
#include "kernel/utf16.h"
#include "kestrin_recording.h"
#include "recording/capture_binding.h"
#include "recording_folder.h"

namespace {

constexpr int kSeconds = 30;
constexpr int kFps = 30;
constexpr int kCountdownMs = 3000;

// One console line, written at once, in order with the recorder's lines.
void Line(const std::string& text) { kestrin::WriteStandardOutput(text + "\r\n"); }

struct MonitorChoice {
  int left = 0, top = 0, width = 0, height = 0, primary = 0;
  // Where the primary monitor's corner lies on the screen: the recorder's
  // rectangle is relative to it. On X11 the primary need not be at the
  // screen's origin. Without a monitor that says so, the first one listed
  // is the primary, as for the capture library.
  int primaryLeft = 0, primaryTop = 0;
};

// The first monitor that says it is primary, else the last one asked; the
// answers are taken as they come (a failed query leaves the values).
MonitorChoice ChooseMonitor(const kestrin::CaptureBinding& capture) {
  MonitorChoice m;
  const int count = capture.GetMonitorCount();
  const int asked = count <= 1 ? 1 : count;
  for (int index = 0; index < asked; ++index) {
    capture.GetCaptureMonitorInfo(index, &m.left, &m.top, &m.width, &m.height, &m.primary);
    if (index == 0 || m.primary == 1) m.primaryLeft = m.left, m.primaryTop = m.top;
    if (m.primary == 1) break;
  }
  return m;
}

long FileSize(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : 0;
  std::fclose(file);
  return size < 0 ? 0 : size;
}

}  // namespace

int main() {
  demo::OpenMissingStandardStreams();
  kestrin::ModuleStartup();
  demo::SetDemoEncoderFields(kestrin::DefaultEncoderConfig);

  const std::string folder = kestrin::ProgramFolder();
  const std::string libraryPath = folder + PLATFORM_PATH_SEPARATOR + kestrin::kCaptureLibraryFileName;
  kestrin::CaptureLibrary library;
  if (folder.empty() || !library.Bind(libraryPath)) {
    Line("Unable to load " + libraryPath);
    return 0;
  }
  const MonitorChoice monitor = ChooseMonitor(library.entries());
  const std::string outputFolder = demo::RecordingFolder(folder);
  const std::string output =
      outputFolder + PLATFORM_PATH_SEPARATOR + "Captured_" + std::to_string(monitor.width) + "x" +
      std::to_string(monitor.height) + ".webp";

  Line("Target fps: " + std::to_string(kFps));
  Line("Recording time: " + std::to_string(kSeconds) + " seconds");
  Line("Recording screen dim: " + std::to_string(monitor.width) + " x " + std::to_string(monitor.height));
  Line("");
  Line("Starting fullscreen capturing in 3 seconds...");

  demo::ConsoleKeys keys;
  keys.WaitForKey(kCountdownMs);
  const WideString wideOutput = platform::Utf8ToUtf16(output);
  const int32_t result = WebP_CreateWebPCreateAnimFromGraphicsCapture(
      monitor.left - monitor.primaryLeft, monitor.top - monitor.primaryTop, monitor.width, monitor.height, kSeconds,
      kFps, wideOutput.c_str(), 1, 0,
      &kestrin::DefaultEncoderConfig, nullptr);
  Line("Return: " + std::to_string(result));
  if (outputFolder != folder) Line("Recording file: " + output + " (in the current folder, not the program's)");
  library.Unload();
  Line("File size: " + std::to_string(FileSize(output)) + " bytes");
  Line("");
  Line("Done");
  keys.WaitForKey(-1);
  return 0;
}
