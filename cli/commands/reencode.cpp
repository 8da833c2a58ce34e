// `kestrin resize` and `kestrin reanim`: images encoded again, at a new size
// or under new settings.
#include <cmath>

#include "commands/commands.h"
#include "core/batch.h"
#include "core/anim_assembler.h"
#include "core/command_line.h"
#include "core/decoded_image.h"
#include "core/encoder_options.h"
#include "core/file_args.h"
#include "core/kept_metadata.h"
#include "core/result_messages.h"
#include "core/still_picture.h"
#include "core/summary.h"
#include "core/webp_file.h"
#include "core/webp_mux_edit.h"
#include "kestrin.h"

namespace kcli {
namespace {

// The largest side a WebP picture can have, since its header stores sides in 14 bits. It bounds
// both the sides typed by the user and the ones FillMissingSide works out.
constexpr int kMaxSide = 16383;

// Shared by both commands, which fill different parts of it. The parser fills positionals for
// resize, and SplitSize then turns them into inputs, width and height. For reanim it fills inputs
// directly, width and height stay 0, and loop and anim can be set; resize has no options for those
// two.
struct ReencodeArgs {
  std::vector<std::string> positionals;  // resize: IN... W H
  std::vector<std::string> inputs;  // resize: one or more; reanim: one
  std::string output;
  int jobs = 0;
  int width = 0;
  int height = 0;
  // Empty means the source's own loop count, which is not the same as 0, an endless loop.
  std::optional<int> loop;
  EncoderOptions encoder;
  AnimEncoderSettings anim;
  std::string metadata = "all";
};


// A side given as 0 follows the other one, keeping the aspect ratio.
void FillMissingSide(int& width, int& height, int sourceWidth, int sourceHeight) {
  // The product is taken as a double and rounded to nearest: 320 wide from a 4000 x 3000 source
  // gives 320 * 3000 / 4000 = 240 high. The result is held to 1..kMaxSide, so 10 wide from 4000 x
  // 100, which is 0.25 high, becomes 1 and not 0, the mark of a side not given.
  auto scaled = [](int side, int to, int from) {
    const long value = std::lround(static_cast<double>(side) * to / from);
    return static_cast<int>(value < 1 ? 1 : value > kMaxSide ? kMaxSide : value);
  };
  // At most one of these two lines changes anything as long as one side is set, which RunReencode
  // checks first. The source sides must not be 0, as each is a divisor.
  if (width == 0) width = scaled(height, sourceWidth, sourceHeight);
  if (height == 0) height = scaled(width, sourceHeight, sourceWidth);
}

// An image that is not WebP, resized as `encode --resize` does it.
JobResult ResizeOtherImage(const ReencodeArgs& args, const InputFile& input, OutputFile& output,
                           const WebPConfig& config, const Stopwatch& clock, bool summary) {
  const KeptMetadata kept(args.metadata, input);
  // Declared before the image, so it is destroyed after it and GDI+ is still up when the image is
  // released.
  GdiplusSession session;
  DecodedImage image;
  std::string why;
  // Load is tried only once the session has started. Otherwise `why` is still empty, and the
  // message names the layer instead.
  if (!session.started() || !image.Load(input, ReaderForKind(input.kind()), why)) {
    Error(input.name() + ": " + (session.started() ? why : "the GDI+ layer could not start"));
    return {};
  }
  PictureWork work;
  int width = args.width, height = args.height;
  // A side left at 0 can be worked out only now that the decoded image has a size. Copies are
  // changed, since args is shared by the jobs of a batch and every image may have its own ratio.
  FillMissingSide(width, height, image.width(), image.height());
  Detail("new size: %d x %d", width, height);
  work.resize = {width, height};
  std::vector<uint8_t> bytes;
  if (!EncodeWorkedPicture(image, work, config, bytes, why)) {
    Error(input.name() + ": " + why);
    return {};
  }
  // The metadata goes into the bytes before they are written. An empty JobResult, here and below,
  // means kExitFailed with 0 bytes, by the defaults of its fields.
  if (!kept.AddTo(bytes, output) || !output.Write(bytes.data(), bytes.size())) return {};
  if (summary) output.PrintSummary(clock.Seconds());
  return {kExitOk, output.size()};
}

// One file encoded again; its summary line unless it is one of many.
JobResult ReencodeOne(const ReencodeArgs& args, const WebPConfig& settings, bool resize, const std::string& from,
                      const std::string& to, bool summary) {
  // Jobs on several threads are handed the same settings by reference, so each call needs a copy
  // of its own.
  WebPConfig config = settings;  // the toolkit's encoders may change it
  Stopwatch clock;
  InputFile input;
  OutputFile output;
  ExitStatus status;
  if (!OpenFiles(from, to, "webp", input, output, status)) return {status};
  const Subjects subjects{input.name(), "", output.name()};

  // resize takes any image the toolkit reads; WebP goes through its re-encoders.
  const bool webp = input.kind() == FileKind::kWebP || input.kind() == FileKind::kAnimatedWebP;
  // Only resize branches off here. reanim's input, and a kind that has no reader, go on to
  // ReadWebPFile.
  if (resize && !webp && ReaderForKind(input.kind()) != ImageReader::kNone)
    return ResizeOtherImage(args, input, output, config, clock, summary);

  WebPFile file;
  if (!ReadWebPFile(input, file)) return {};
  const WebPBitstreamFeatures& features = file.features;
  const KeptMetadata kept(args.metadata, input);
  // For reanim both stay 0, and the animation re-encoder is then called with 0 x 0.
  int width = args.width;
  int height = args.height;
  if (resize) {
    int sourceWidth = features.width;
    int sourceHeight = features.height;
    if (features.has_animation) {
      // The canvas size comes packed in one number, the width in the low 16 bits and the height in
      // the high 16: 0x00F00140 is 320 x 240.
      const uint32_t canvas = WebP_GetDimOfAnimFrames(input.wide().c_str());
      sourceWidth = static_cast<int>(canvas & 0xFFFF);
      sourceHeight = static_cast<int>(canvas >> 16);
    }
    // With a source side of 0 there is no ratio to divide by, so the sides are passed on as given.
    if (sourceWidth > 0 && sourceHeight > 0) FillMissingSide(width, height, sourceWidth, sourceHeight);
    Detail("new size: %d x %d", width, height);
  }

  // Taken when reanim gets any of --kmin, --kmax, --mixed or --min-size. The loop count goes
  // straight into the new encoder, so unlike the toolkit's path below it needs no SetLoopCount
  // afterwards.
  if (!resize && args.anim.given()) {
    // The animation encoder's settings are the tool's to make.
    std::vector<uint8_t> bytes;
    std::string why;
    if (!AnimAssembler::Reencode(input.path(), config, args.anim, args.loop, bytes, why)) {
      Error(input.name() + ": " + why);
      return {};
    }
    if (!kept.AddTo(bytes, output) || !output.Write(bytes.data(), bytes.size())) return {};
    if (summary) output.PrintSummary(clock.Seconds());
    return {kExitOk, output.size()};
  }

  const char16_t* in = input.wide().c_str();
  const char16_t* out = output.wide().c_str();
  int32_t result = 0;
  const ResultTable* table = nullptr;
  // reanim comes here whatever the file holds; resize only with an animation. Each branch sets the
  // table that belongs to its call, because the result codes are looked up in it below.
  if (features.has_animation || !resize) {
    // The casts to 16 bits lose nothing: SplitSize and FillMissingSide keep both sides within
    // 0..16383.
    result = WebP_ReencodeAnimWebPImage(in, out, &config, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    table = &kReencodeAnimResults;
  } else if (config.lossless) {
    // The toolkit's lossless scaler keeps every rescaled pixel; the re-encoder
    // would pass through YUV and lose colour.
    result = WebP_ScaleImage(in, width, height, out);
    table = &kScaleImageResults;
  } else {
    result = WebP_ReencodeWebPImage(in, out, &config, nullptr, 0, static_cast<uint16_t>(width),
                                    static_cast<uint16_t>(height));
    table = &kReencodeWebPImageResults;
  }
  Detail("%s = %d", table->callName, result);
  if (result != 1) {
    Error(DescribeResult(*table, result, subjects));
    return {};
  }
  // The re-encoders make a file of their own: the metadata, and a loop count
  // other than the source's, are set in it afterwards.
  std::function<bool(std::vector<uint8_t>&)> change;
  // With neither a loop count nor metadata to set, `change` stays an empty function and Finish
  // gets nothing to apply. The lambda holds references to locals, so it must not outlive this
  // call.
  if (args.loop || kept.any()) {
    change = [&](std::vector<uint8_t>& bytes) {
      std::string why;
      if (args.loop && !SetLoopCount(bytes, *args.loop, why)) {
        Error(input.name() + ": --loop: " + why);
        return false;
      }
      return kept.AddTo(bytes, output);
    };
  }
  if (!output.Finish(change)) return {};
  if (summary) output.PrintSummary(clock.Seconds());
  return {kExitOk, output.size()};
}

// resize's files and size from its positionals; false after printing why.
bool SplitSize(ReencodeArgs& args) {
  // One image and two sides are the least that will do. The indexing from the end below relies on
  // this check.
  if (args.positionals.size() < 3) {
    Error("resize needs an image, a width and a height: resize IN W H");
    return false;
  }
  // `a.png b.webp 320 0` gives the inputs a.png and b.webp, the width 320 and the height 0.
  const std::string sides[] = {args.positionals[args.positionals.size() - 2], args.positionals.back()};
  const CLI::Validator checks[] = {NumberIn("W", 0, kMaxSide, "the width goes from 0 to 16383"),
                                   NumberIn("H", 0, kMaxSide, "the height goes from 0 to 16383")};
  for (int i = 0; i < 2; ++i) {
    // A CLI11 validator may rewrite the string it checks, so it works on a copy. An empty answer
    // means the value passed.
    std::string side = sides[i];
    const std::string problem = checks[i](side);
    if (!problem.empty()) {
      Error(problem);
      return false;
    }
  }
  // This must follow the checks, as std::stoi throws on text that is no number or does not fit an
  // int.
  args.width = std::stoi(sides[0]);
  args.height = std::stoi(sides[1]);
  args.inputs.assign(args.positionals.begin(), args.positionals.end() - 2);
  return true;
}

// SplitSize has to come first for resize, since it fills the inputs and sides used by the rest.
// Mistakes in the size or the encoder settings end in kExitUsage before any image is opened.
ExitStatus RunReencode(ReencodeArgs& args, bool resize) {
  if (resize && !SplitSize(args)) return kExitUsage;
  WebPConfig config;
  std::string problem;
  if (!BuildEncoderConfig(args.encoder, config, problem)) {
    Error(problem);
    return kExitUsage;
  }
  // A single 0 passes SplitSize's range check, so the pair is tested here; FillMissingSide needs
  // one real side to start from.
  if (resize && args.width == 0 && args.height == 0) {
    Error("give a width or a height (0 keeps the aspect ratio, not both)");
    return kExitUsage;
  }
  Detail("encoder: %s", DescribeConfig(config).c_str());
  // reanim always takes the single-file path. inputs[0] exists in both cases: the parser requires
  // reanim's input, and SplitSize leaves at least one for resize.
  if (!resize || !WritesMany(args.inputs, args.output))
    return ReencodeOne(args, config, resize, args.inputs[0], args.output, true).status;
  std::vector<std::string> outputs;
  // PlanOutputs may create the output folder, so the standard input check goes first. It adds one
  // output per input in the same order, which lets the job below use one index for both.
  if (!StandardInputNamedOnce(args.inputs) || !PlanOutputs(args.inputs, args.output, "webp", outputs)) return kExitUsage;
  // Capturing by reference works because RunJobs joins its threads before it returns. The jobs
  // print no summary lines, as RunJobs ends with one for them all.
  return RunJobs("resize", args.inputs, args.jobs,
                 [&](size_t i) { return ReencodeOne(args, config, true, args.inputs[i], outputs[i], false); });
}

}  // namespace

// The parser writes into the fields of args when the command line is parsed, after this function
// has returned. The callback's shared pointer keeps them alive until then and for the run itself.
Command MakeResizeCommand(CLI::App& tool) {
  auto args = std::make_shared<ReencodeArgs>();
  CLI::App* parser = AddSubcommand(
      tool, "resize", "Encode an image again at a new size: a still or animated WebP, or any image the toolkit reads",
      "kestrin resize photo.webp -o small.webp 320 0",
      "A still WebP resized with --lossless goes through the toolkit's lossless scaler, which keeps every\n"
      "rescaled pixel and uses settings of its own. Other images are resized as 'encode --resize' does.");
  // One list, since the parser gives a list of files all that follows it: the
  // last two are the size.
  parser->add_option("IN W H", args->positionals, "image files, then the new width and height (0: follow the other)")
      ->required();
  AddOutputAndJobs(*parser, args->output, args->jobs, "WebP file");
  AddMetadataOption(*parser, args->metadata);
  AddEncoderOptions(*parser, args->encoder);
  return {parser, [args] { return RunReencode(*args, true); }, nullptr};
}

Command MakeReanimCommand(CLI::App& tool) {
  auto args = std::make_shared<ReencodeArgs>();
  CLI::App* parser = AddSubcommand(tool, "reanim", "Encode an animated WebP again under new encoder settings",
                                   "kestrin reanim clip.webp -o smaller.webp -q 60 -m 6 --kmax 10",
                                   "The source's loop count is kept unless --loop is given.");
  // The target is a list because RunReencode reads inputs, but expected(1) holds it to a single
  // file.
  parser->add_option("IN", args->inputs, "animated WebP file")->required()->expected(1);
  parser->add_option("-o,--output", args->output, "WebP file to write")->required();
  parser->add_option("--loop", args->loop, "times the animation plays, 0 forever; default the source's")
      ->check(NumberIn("--loop", 0, 65535, "the loop count goes from 0 to 65535"));
  AddMetadataOption(*parser, args->metadata);
  AddEncoderOptions(*parser, args->encoder);
  AddAnimEncoderOptions(*parser, args->anim);
  return {parser, [args] { return RunReencode(*args, false); }, nullptr};
}

}  // namespace kcli
