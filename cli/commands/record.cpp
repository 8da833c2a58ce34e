// `kestrin record -o OUT.webp`: a rectangle of the screen recorded into an
// animated WebP by one of the toolkit's recorders.
#include <map>

#include "commands/commands.h"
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

struct Backend {
  Recorder record;
  const ResultTable* results;
  const char* description;
};

const std::map<std::string, Backend>& Backends() {
  static const std::map<std::string, Backend> backends = {
      {"gdi", {WebP_CreateWebPCreateAnimFromScreenCapture, &kScreenRecorderResults, "GDI screen copies, 32 bits"}},
      {"gdi24", {WebP_CreateWebPCreateAnimFromScreenCaptureXP, &kScreenRecorderXPResults, "GDI screen copies, 24 bits"}},
  };
  return backends;
}

// The recorders take a plain callback; Ctrl-C makes it answer 0, which ends
// the recording early with the frames so far written.
InterruptSignals* interrupts = nullptr;
ProgressCallback drawBar = nullptr;

int32_t RecordProgress(int32_t percent, int32_t reserved) {
  drawBar(percent, reserved);
  return interrupts->Arrived() ? 0 : 1;
}

ExitStatus RunRecord(RecordArgs& args) {
  // Before the recorder's encoder thread starts, so that it inherits the blocked signals.
  InterruptSignals signals;
  ScreenRegion region;
  if (args.region.empty()) {
    std::optional<ScreenRegion> screen = WholeScreen();
    if (!screen) {
      Error("screen: no X display to record (DISPLAY is not set, or its server cannot be reached)");
      return kExitFailed;
    }
    region = *screen;
  } else {
    region = {args.region[0], args.region[1], args.region[2], args.region[3]};
    if (region.width < 1 || region.height < 1) {
      Error("--region: the width and the height must be 1 or more");
      return kExitUsage;
    }
  }
  args.subject = DescribeRegion(region);
  const Backend& backend = Backends().at(args.backend);

  Producer producer(args);
  ExitStatus status;
  if (!producer.Prepare(status)) return status;
  Note("recording the %s for %d s at %d fps (Ctrl-C ends it sooner)", args.subject.c_str(), args.seconds, args.fps);
  Detail("backend %s: %s", args.backend.c_str(), backend.description);
  interrupts = &signals;
  const ExitStatus result = producer.Produce("record", *backend.results, [&](ProgressCallback bar) {
    drawBar = bar;
    return backend.record(region.x, region.y, region.width, region.height, args.seconds,
                          static_cast<uint16_t>(args.fps), producer.output.c_str(), args.cursor ? 1 : 0, args.loop,
                          &producer.config, &RecordProgress);
  });
  interrupts = nullptr;
  return result;
}

}  // namespace

Command MakeRecordCommand(CLI::App& tool) {
  auto args = std::make_shared<RecordArgs>();
  CLI::App* parser = AddSubcommand(
      tool, "record", "Record a rectangle of the screen into an animated WebP",
      "kestrin record -o screen.webp --region 0 0 800 600 --seconds 5 --fps 15",
      "Ctrl-C ends the recording sooner and writes the frames so far. Needs an X display ($DISPLAY).\n"
      "Backends: gdi (32-bit screen copies), gdi24 (24-bit copies on the 32-bit tick count).");
  parser->add_option("-o,--output", args->output, "WebP file to write")->required();
  parser->add_option("--region", args->region, "X Y W H of the screen (default: the whole screen)")->expected(4);
  parser->add_option("--seconds", args->seconds, "how long to record")
      ->check(CLI::Range(1, kMaxSeconds))
      ->capture_default_str();
  parser->add_option("--fps", args->fps, "frames per second")->check(CLI::Range(1, 65535))->capture_default_str();
  parser->add_flag("--cursor", args->cursor, "draw the mouse cursor into the frames");
  std::vector<std::string> names;
  for (const auto& [name, backend] : Backends()) names.push_back(name);
  parser->add_option("--backend", args->backend, "how the screen is read")
      ->check(CLI::IsMember(names))
      ->capture_default_str();
  AddLoopOption(*parser, *args);
  AddEncoderOptions(*parser, args->encoder);
  return {parser, [args] { return RunRecord(*args); }};
}

}  // namespace kcli
