// `kestrin record -o OUT.webp`: a rectangle of the screen recorded into an
// animated WebP by one of the toolkit's recorders.
#include <map>

#include "commands/commands.h"
#include "core/command_line.h"
#include "core/command.h"
#include "core/file_args.h"
#include "core/interrupt_signals.h"
#include "core/producer.h"
#include "core/screen_area.h"
#include "kestrin.h"

namespace kcli {
namespace {

constexpr int kMaxSeconds = 2147483;  // seconds x 1000 must fit the recorders' 32 bits

struct RecordArgs : ProducerArgs {
  std::vector<int> region;  // X Y W H; empty: the whole screen
  int seconds = 10;
  int fps = 10;
  bool cursor = false;
  std::string backend = "gdi";
};

using Recorder = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t, const char16_t*, uint8_t, int32_t,
                             WebPConfig*, ProgressCallback);

// What a backend records, and where its coordinates start.
enum class Reach {
  kWholeScreen,     // any rectangle of the screen, in screen coordinates
  kPrimaryMonitor,  // a rectangle of the primary monitor, from its top-left corner
};

struct Backend {
  Recorder record;
  const ResultTable* results;
  const char* description;
  Reach reach;
};

const std::map<std::string, Backend>& Backends() {
  static const std::map<std::string, Backend> backends = {
      {"gdi",
       {WebP_CreateWebPCreateAnimFromScreenCapture, &kScreenRecorderResults, "GDI screen copies, 32 bits",
        Reach::kWholeScreen}},
      {"gdi24",
       {WebP_CreateWebPCreateAnimFromScreenCaptureXP, &kScreenRecorderXPResults, "GDI screen copies, 24 bits",
        Reach::kWholeScreen}},
      {"capture",
       {WebP_CreateWebPCreateAnimFromGraphicsCapture, &kGraphicsCaptureResults,
        "graphics capture of the primary monitor, 24 bits, a frame whenever the screen changed",
        Reach::kPrimaryMonitor}},
  };
  return backends;
}

const char* const kNoDisplay = "screen: no X display to record (DISPLAY is not set, or its server cannot be reached)";

// The recorders take a plain callback; Ctrl-C makes it answer 0, which ends
// the recording early with the frames so far written.
InterruptSignals* interrupts = nullptr;
ProgressCallback drawBar = nullptr;

int32_t RecordProgress(int32_t percent, int32_t reserved) {
  drawBar(percent, reserved);
  return interrupts->Arrived() ? 0 : 1;
}

// The region to record in screen coordinates (what messages name) and the
// coordinates the backend takes; false after printing why, with `status` set.
bool ChooseRegion(const RecordArgs& args, const Backend& backend, ScreenRegion& region, ScreenRegion& call,
                  ExitStatus& status) {
  if (!args.region.empty()) {
    region = {args.region[0], args.region[1], args.region[2], args.region[3]};
    if (region.width < 1 || region.height < 1) {
      Error("--region: the width and the height must be 1 or more");
      status = kExitUsage;
      return false;
    }
  }
  if (backend.reach == Reach::kWholeScreen) {
    // With a region the recorder itself tells when there is no display.
    std::optional<ScreenRegion> screen = WholeScreen();
    if (args.region.empty()) {
      if (!screen) {
        Error(kNoDisplay);
        status = kExitFailed;
        return false;
      }
      region = *screen;
    } else if (screen && !Overlap(region, *screen)) {
      // It would record black frames of nothing.
      Error("--region: the " + DescribeRegion(region) + " lies off the screen (" + Geometry(*screen) + ")");
      status = kExitUsage;
      return false;
    }
    call = region;
    return true;
  }
  // Graphics capture sees the primary monitor only: the region is clipped to
  // it here, in screen coordinates, and handed over from its corner.
  std::optional<ScreenRegion> monitor = PrimaryMonitor();
  if (!monitor) {
    Error(kNoDisplay);
    status = kExitFailed;
    return false;
  }
  if (args.region.empty()) {
    region = *monitor;
  } else {
    std::optional<ScreenRegion> inside = Overlap(region, *monitor);
    if (!inside) {
      Error("--region: the " + DescribeRegion(region) + " lies off the primary monitor (" +
            Geometry(*monitor) +
            "), the only one the capture backend records");
      status = kExitUsage;
      return false;
    }
    region = *inside;
  }
  call = {region.x - monitor->x, region.y - monitor->y, region.width, region.height};
  return true;
}

ExitStatus RunRecord(RecordArgs& args) {
  // Before the recorder's encoder thread starts, so that it inherits the blocked signals.
  InterruptSignals signals;
  const Backend& backend = Backends().at(args.backend);
  // The file comes at the end: a folder that cannot take it would lose the
  // whole recording after it ran.
  if (!NamesStandardOutput(args.output) && !CheckOutputWritable(args.output)) return kExitFailed;
  ScreenRegion region, call;
  ExitStatus status;
  if (!ChooseRegion(args, backend, region, call, status)) {
    if (status == kExitFailed)
      if (std::optional<std::string> note = WaylandNote(args.backend)) Error(*note);
    return status;
  }
  args.subject = DescribeRegion(region);

  Producer producer(args);
  if (!producer.Prepare(status)) return status;
  Note("recording the %s for %d s at %d fps (Ctrl-C ends it sooner)", args.subject.c_str(), args.seconds, args.fps);
  Detail("backend %s: %s", args.backend.c_str(), backend.description);
  interrupts = &signals;
  const ExitStatus result = producer.Produce("record", *backend.results, [&](ProgressCallback bar) {
    drawBar = bar;
    return backend.record(call.x, call.y, call.width, call.height, args.seconds,
                          static_cast<uint16_t>(args.fps), producer.output.wide().c_str(), args.cursor ? 1 : 0,
                          args.loop.value_or(0),
                          &producer.config, &RecordProgress);
  });
  interrupts = nullptr;
  if (result == kExitFailed)
    if (std::optional<std::string> note = WaylandNote(args.backend)) Error(*note);
  return result;
}

}  // namespace

Command MakeRecordCommand(CLI::App& tool) {
  auto args = std::make_shared<RecordArgs>();
  CLI::App* parser = AddSubcommand(
      tool, "record", "Record a rectangle of the screen into an animated WebP",
      "kestrin record -o screen.webp --region 0 0 800 600 --seconds 5 --fps 15",
      "Ctrl-C ends the recording sooner and writes the frames so far. Needs an X display ($DISPLAY).\n"
      "Backends: gdi (32-bit screen copies), gdi24 (24-bit copies on the 32-bit tick count), capture\n"
      "(graphics capture through Scrivel_x64.so beside the toolkit library: the primary monitor only, the\n"
      "region clipped to it and the whole monitor by default; --fps is how often the newest frame is taken,\n"
      "and only a screen that changed gives a new one; -v shows its statistics).");
  parser->add_option("-o,--output", args->output, "WebP file to write")->required();
  parser->add_option("--region", args->region, "X Y W H of the screen (default: the whole screen, or the primary monitor for capture)")
      ->expected(4)
      ->type_name("X Y W H")
      ->allow_extra_args(false);
  parser->add_option("--seconds", args->seconds, "how long to record")
      ->check(NumberIn("--seconds", 1, kMaxSeconds, "the length goes from 1 to 2147483 seconds"))
      ->capture_default_str();
  parser->add_option("--fps", args->fps, "frames per second")
      ->check(NumberIn("--fps", 1, 65535, "the frame rate goes from 1 to 65535"))
      ->capture_default_str();
  parser->add_flag("--cursor", args->cursor, "draw the mouse cursor into the frames");
  std::vector<std::string> names;
  for (const auto& [name, backend] : Backends()) names.push_back(name);
  parser->add_option("--backend", args->backend, "how the screen is read")
      ->check(OneOf("--backend", names))
      ->capture_default_str();
  AddLoopOption(*parser, *args);
  AddEncoderOptions(*parser, args->encoder);
  return {parser, [args] { return RunRecord(*args); }, nullptr};
}

}  // namespace kcli
