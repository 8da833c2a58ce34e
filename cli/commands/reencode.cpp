// `kestrin resize` and `kestrin reanim`: WebP files encoded again, at a new
// size or under new settings.
#include <cmath>

#include "commands/commands.h"
#include "core/encoder_options.h"
#include "core/result_messages.h"
#include "core/summary.h"
#include "core/webp_file.h"
#include "kestrin.h"

namespace kcli {
namespace {

// The WebP format stores each side in 14 bits, so 16383 is the longest one possible. It bounds
// both the typed sides and the derived ones, which also keeps them within the uint16_t casts in
// Reencode.
constexpr int kMaxSide = 16383;

// The parser writes into these fields and Reencode reads them later. For `reanim`, which has no
// size arguments, width and height stay 0.
struct ReencodeArgs {
  std::string input;
  std::string output;
  int width = 0;
  int height = 0;
  EncoderOptions encoder;
};

// A side given as 0 follows the other one, keeping the aspect ratio.
void FillMissingSide(int& width, int& height, int sourceWidth, int sourceHeight) {
  // The product is taken in double so the division keeps its fraction for rounding. A 4000 x 3000
  // source with width 320 gives 320 * 3000 / 4000 = 240. A 10000 x 10 source with width 100 gives
  // 0.1, which rounds to 0 and is raised to 1.
  auto scaled = [](int side, int to, int from) {
    const long value = std::lround(static_cast<double>(side) * to / from);
    return static_cast<int>(value < 1 ? 1 : value > kMaxSide ? kMaxSide : value);
  };
  // At most one of these lines acts when at least one side is given, which Reencode checks
  // beforehand. Two given sides are kept as they are, even if they distort the picture.
  if (width == 0) width = scaled(height, sourceWidth, sourceHeight);
  if (height == 0) height = scaled(width, sourceHeight, sourceWidth);
}

// Settings and sizes are checked before any file is touched, so those refusals return kExitUsage.
// From the file names onward a failure returns kExitFailed.
ExitStatus Reencode(const ReencodeArgs& args, bool resize) {
  WebPConfig config;
  std::string problem;
  if (!BuildEncoderConfig(args.encoder, config, problem)) {
    Error(problem);
    return kExitUsage;
  }
  if (resize && args.width == 0 && args.height == 0) {
    Error("give a width or a height (0 keeps the aspect ratio, not both)");
    return kExitUsage;
  }
  const std::optional<FileNames> names = InputAndOutput(args.input, args.output);
  if (!names) return kExitFailed;
  // These pointers borrow from `names`, which must stay alive until the toolkit call has returned.
  const char16_t* input = names->input.c_str();
  const char16_t* output = names->output.c_str();
  const Subjects subjects{args.input, "", args.output};

  Stopwatch clock;
  WebPFile webp;
  if (!ReadWebPFile(args.input, names->input, webp)) return kExitFailed;
  const WebPBitstreamFeatures& features = webp.features;
  int width = args.width;
  int height = args.height;
  if (resize) {
    int sourceWidth = features.width;
    int sourceHeight = features.height;
    if (features.has_animation) {
      // The canvas size comes packed in one number, width in the low 16 bits and height in the
      // high 16. For example, 0x00F00140 is 320 x 240.
      const uint32_t canvas = WebP_GetDimOfAnimFrames(input);
      sourceWidth = static_cast<int>(canvas & 0xFFFF);
      sourceHeight = static_cast<int>(canvas >> 16);
    }
    // Both source sides serve as divisors, so a size reported as 0 leaves the sides as typed.
    if (sourceWidth > 0 && sourceHeight > 0) FillMissingSide(width, height, sourceWidth, sourceHeight);
    Detail("new size: %d x %d", width, height);
  }
  Detail("encoder: %s", DescribeConfig(config).c_str());

  int32_t result = 0;
  const ResultTable* table = nullptr;
  // `reanim` takes this branch for a still too, and an animation takes it whatever its
  // compression. Only a resized still reaches the two branches below.
  if (features.has_animation || !resize) {
    result = WebP_ReencodeAnimWebPImage(input, output, &config, static_cast<uint16_t>(width),
                                        static_cast<uint16_t>(height));
    table = &kReencodeAnimResults;
  } else if (config.lossless) {
    // The toolkit's lossless scaler keeps every rescaled pixel; the re-encoder
    // would pass through YUV and lose colour.
    result = WebP_ScaleImage(input, width, height, output);
    // The scaler is not given `config`, so quality, method and the other settings have no effect
    // on this path.
    table = &kScaleImageResults;
  } else {
    result = WebP_ReencodeWebPImage(input, output, &config, nullptr, 0,
                                    static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    table = &kReencodeWebPImageResults;
  }
  Detail("%s = %d", table->callName, result);
  // Only 1 counts as success. Any other value is explained through the table set beside the call
  // that returned it, so a new branch must set both together.
  if (result != 1) {
    Error(DescribeResult(*table, result, subjects));
    return kExitFailed;
  }
  PrintOutputSummary(args.output, clock);
  return kExitOk;
}

}  // namespace

Command MakeResizeCommand(CLI::App& tool) {
  // The options are bound to these fields now but filled at parse time, after this function has
  // returned. The lambda's copy of the pointer keeps them alive until the command runs.
  auto args = std::make_shared<ReencodeArgs>();
  CLI::App* parser = AddSubcommand(
      tool, "resize", "Encode a still or animated WebP again at a new size",
      "kestrin resize photo.webp -o small.webp 320 0",
      "A still resized with --lossless goes through the toolkit's lossless scaler,\n"
      "which keeps every rescaled pixel and uses settings of its own.");
  parser->add_option("IN", args->input, "WebP file")->required();
  // Both sides are required positionals, taken in the order they are added, so a side to be
  // derived must be typed as 0. The range check refuses negative values before Reencode runs.
  parser->add_option("W", args->width, "new width (0: follow the height)")->required()->check(CLI::Range(0, kMaxSide));
  parser->add_option("H", args->height, "new height (0: follow the width)")->required()->check(CLI::Range(0, kMaxSide));
  parser->add_option("-o,--output", args->output, "WebP file to write")->required();
  AddEncoderOptions(*parser, args->encoder);
  return {parser, [args] { return Reencode(*args, true); }};
}

Command MakeReanimCommand(CLI::App& tool) {
  auto args = std::make_shared<ReencodeArgs>();
  CLI::App* parser = AddSubcommand(tool, "reanim", "Encode an animated WebP again under new encoder settings",
                                   "kestrin reanim clip.webp -o smaller.webp -q 60 -m 6");
  parser->add_option("IN", args->input, "animated WebP file")->required();
  parser->add_option("-o,--output", args->output, "WebP file to write")->required();
  AddEncoderOptions(*parser, args->encoder);
  return {parser, [args] { return Reencode(*args, false); }};
}

}  // namespace kcli
