// The animation producers: `gif2webp`, `apng2webp` and `anim` (an image list).
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "commands/commands.h"
#include "core/anim_assembler.h"
#include "core/command_line.h"
#include "core/decoded_image.h"
#include "core/kept_metadata.h"
#include "core/paths.h"
#include "core/producer.h"
#include "core/progress_bar.h"
#include "core/toolkit_owners.h"
#include "kestrin.h"

namespace kcli {
namespace {

constexpr uint32_t kDefaultDelayMs = 100;  // img2webp's

// What img2webp lets each image have of its own; unset: what the images
// before it had, or the default.
struct FrameSettings {
  std::optional<uint32_t> delay;
  std::optional<bool> lossless;
  std::optional<float> quality;
  std::optional<int> method;
};

struct Frame {
  std::string name;
  FrameSettings settings;
};

struct AnimateArgs : ProducerArgs {
  AnimEncoderSettings anim;
  std::string metadata = "all";  // apng2webp: the PNG's
  // anim: the images with their settings, taken from the command line before
  // the parse; `delays` the older form, one delay per image in order.
  std::vector<Frame> frames;
  std::vector<uint32_t> delays;
  // What the parser would fill with anim's images and delays; SplitFrames
  // takes them out of the line first, so these stay empty.
  std::vector<std::string> parsedImages;
  std::vector<uint32_t> parsedDelays;
};

// The kinds of file each converter's export is for: another kind that fails
// is named, as the reader's failure would mislead.
bool IsOtherKnownKind(FileKind kind, std::initializer_list<FileKind> own) {
  if (kind == FileKind::kUnknown || kind == FileKind::kText || kind == FileKind::kEmpty) return false;
  for (FileKind k : own)
    if (kind == k) return false;
  return true;
}

// A lossless copy of the converter's frames at libwebp's fastest, for the
// animation encoder settings the export takes none of.
WebPConfig IntermediateConfig() {
  WebPConfig config;
  WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 0);
  config.lossless = 1;
  config.exact = 1;
  config.method = 0;
  return config;
}

// Runs a converter's export; with animation encoder settings it writes a
// lossless intermediate, whose frames are then encoded as asked.
ExitStatus Convert(const AnimateArgs& args, Producer& producer, const char* label, const ResultTable& table,
                   const std::function<int32_t(const char16_t*, int32_t, WebPConfig*, ProgressCallback)>& call,
                   const KeptMetadata* kept = nullptr) {
  const int32_t loop = args.loop.value_or(0);
  if (!args.anim.given()) {
    std::function<bool(std::vector<uint8_t>&)> change;
    if (kept && kept->any()) change = [&](std::vector<uint8_t>& bytes) { return kept->AddTo(bytes, producer.output); };
    return producer.Produce(
        label, table,
        [&](ProgressCallback progress) { return call(producer.output.wide().c_str(), loop, &producer.config, progress); },
        change);
  }
  Stopwatch clock;
  ScratchFolder scratch;
  const std::string intermediate = scratch.File("frames.webp");
  std::optional<std::u16string> wide = ToWide(intermediate);
  WebPConfig lossless = IntermediateConfig();
  int32_t result = 0;
  {
    ProgressBar bar(label);
    result = scratch.made() && wide ? call(wide->c_str(), loop, &lossless, ProgressBar::Callback()) : 0;
  }
  Detail("%s = %d (the lossless intermediate)", table.callName, result);
  if (result != 1) {
    Error(producer.Describe(table, result));
    return kExitFailed;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  if (!AnimAssembler::Reencode(intermediate, producer.config, args.anim, loop, bytes, why)) {
    Error(producer.inputs[0].name() + ": " + why);
    return kExitFailed;
  }
  if ((kept && !kept->AddTo(bytes, producer.output)) || !producer.output.Write(bytes.data(), bytes.size()))
    return kExitFailed;
  producer.output.PrintSummary(clock.Seconds());
  return kExitOk;
}

ExitStatus RunGif2WebP(AnimateArgs& args) {
  Producer producer(args);
  ExitStatus status;
  if (!producer.Prepare(status)) return status;
  const InputFile& input = producer.inputs[0];
  producer.explain = [&](int32_t code) -> std::string {
    if ((code == -4 || code == -5) && IsOtherKnownKind(input.kind(), {FileKind::kGif}))
      return std::string("is ") + KindName(input.kind()) + ", not a GIF";
    return "";
  };
  return Convert(args, producer, "gif2webp", kConvertGifResults,
                 [&](const char16_t* output, int32_t loop, WebPConfig* config, ProgressCallback progress) {
                   return WebP_ConvertGIF2WebP(input.wide().c_str(), output, loop, config, progress);
                 });
}

ExitStatus RunApng2WebP(AnimateArgs& args) {
  Producer producer(args);
  ExitStatus status;
  if (!producer.Prepare(status)) return status;
  const InputFile& input = producer.inputs[0];
  producer.explain = [&](int32_t code) -> std::string {
    if ((code == -5 || code == -6) && IsOtherKnownKind(input.kind(), {FileKind::kPng, FileKind::kAnimatedPng}))
      return std::string("is ") + KindName(input.kind()) + ", not an animated PNG";
    return "";
  };
  const KeptMetadata kept(args.metadata, input);
  return Convert(
      args, producer, "apng2webp", kConvertApngResults,
      [&](const char16_t* output, int32_t loop, WebPConfig* config, ProgressCallback progress) {
        // A frame delay with denominator 0 is counted in hundredths of a second, as in PNG.
        return WebP_ConvertAPNG2WebP(input.wide().c_str(), output, loop, 100, config, progress);
      },
      &kept);
}

// The encoder settings of each image: the subcommand's, with the image's own.
bool FrameConfigs(const AnimateArgs& args, std::vector<WebPConfig>& configs) {
  for (const Frame& frame : args.frames) {
    EncoderOptions options = args.encoder;
    if (frame.settings.lossless) {
      options.lossless = *frame.settings.lossless;
      options.lossy = !*frame.settings.lossless;
    }
    if (frame.settings.quality) options.quality = frame.settings.quality;
    if (frame.settings.method) options.method = frame.settings.method;
    WebPConfig config;
    std::string problem;
    if (!BuildEncoderConfig(options, config, problem)) {
      Error(frame.name + ": " + problem);
      return false;
    }
    configs.push_back(config);
  }
  return true;
}

// Reads one image as the toolkit's producer will and checks it can be a
// frame of the first one's size; false after printing why.
bool CheckFrame(const InputFile& input, size_t index, DecodedImage& image, int& width, int& height) {
  const ImageReader reader = input.piped() ? ReaderForKind(input.kind()) : ReaderForName(input.path());
  std::string why;
  const std::string frame = "frame " + std::to_string(index + 1);
  if (!image.Load(input, reader, why)) {
    Error(input.name() + ": " + frame + (why.rfind("is ", 0) == 0 ? " " + why : " cannot be read (" + why + ")"));
    return false;
  }
  if (index == 0) {
    width = image.width();
    height = image.height();
  } else if (image.width() != width || image.height() != height) {
    Error(input.name() + ": " + frame + " is " + std::to_string(image.width()) + " x " + std::to_string(image.height()) +
          ", not " + std::to_string(width) + " x " + std::to_string(height) +
          " as the first image; every frame must have the first one's size");
    return false;
  }
  return true;
}

ExitStatus RunAnim(AnimateArgs& args) {
  if (args.frames.size() < 2) {
    Error("anim needs at least two images");
    return kExitUsage;
  }
  if (!args.delays.empty() && args.delays.size() != args.frames.size()) {
    Error("give one delay for every image, or one for all (" + std::to_string(args.frames.size()) + " images, " +
          std::to_string(args.delays.size()) + " delays)");
    return kExitUsage;
  }
  // The toolkit picks each image's reader by its name and skips names it does
  // not know, which would leave frames out without a word.
  for (const Frame& frame : args.frames) {
    if (ReaderForName(frame.name) == ImageReader::kNone && !NamesStandardInput(frame.name)) {
      Error(frame.name + ": not a name the toolkit takes as an image; name it .bmp, .gif, .jpg, .jpeg, .tif, .tiff, "
                         ".png or .webp");
      return kExitUsage;
    }
    args.inputs.push_back(frame.name);
  }
  std::vector<WebPConfig> configs;
  if (!FrameConfigs(args, configs)) return kExitUsage;
  std::vector<uint32_t> delays;
  for (size_t i = 0; i < args.frames.size(); ++i)
    delays.push_back(!args.delays.empty() ? args.delays[i] : args.frames[i].settings.delay.value_or(kDefaultDelayMs));

  Producer producer(args);
  ExitStatus status;
  if (!producer.Prepare(status)) return status;
  for (const InputFile& input : producer.inputs)
    if (input.piped() && ReaderForKind(input.kind()) == ImageReader::kNone) {
      Error(input.name() + ": not an image the toolkit reads");
      return kExitFailed;
    }
  GdiplusSession session;
  if (!session.started()) {
    Error("the GDI+ layer could not start");
    return kExitFailed;
  }
  bool uniform = !args.anim.given();
  for (const WebPConfig& config : configs) uniform = uniform && std::memcmp(&config, &configs[0], sizeof(config)) == 0;
  int width = 0, height = 0;
  const int32_t loop = args.loop.value_or(0);

  if (uniform) {
    // Every image is checked first: the toolkit's producer leaves out a frame
    // it cannot use without a word.
    for (size_t i = 0; i < producer.inputs.size(); ++i) {
      DecodedImage image;
      if (!CheckFrame(producer.inputs[i], i, image, width, height)) return kExitFailed;
    }
    std::vector<const char16_t*> names;
    for (const InputFile& input : producer.inputs) names.push_back(input.wide().c_str());
    const AnimSourceList list{names.data(), delays.data()};
    producer.config = configs[0];
    return producer.Produce("anim", kCreateAnimResults, [&](ProgressCallback progress) {
      return WebP_CreateWebPCreateAnim(&list, names.size(), producer.output.wide().c_str(), loop, &producer.config,
                                       progress);
    });
  }

  // Settings that change from image to image, or the animation encoder's own:
  // the tool encodes the frames itself.
  Stopwatch clock;
  AnimAssembler assembler;
  std::string why;
  int32_t timestamp = 0;
  {
    ProgressBar bar("anim");
    for (size_t i = 0; i < producer.inputs.size(); ++i) {
      DecodedImage image;
      if (!CheckFrame(producer.inputs[i], i, image, width, height)) return kExitFailed;
      if (!image.LockRows()) {
        Error(producer.inputs[i].name() + ": its pixels cannot be read (not enough memory)");
        return kExitFailed;
      }
      if ((i == 0 && !assembler.Begin(width, height, args.anim, loop, 0xFFFFFFFF, why)) ||
          !assembler.Add(image.rows(), image.stride(), timestamp, configs[i], why)) {
        Error(producer.inputs[i].name() + ": " + why);
        return kExitFailed;
      }
      timestamp += static_cast<int32_t>(delays[i]);
      ProgressBar::Callback()(static_cast<int32_t>((i + 1) * 100 / producer.inputs.size()), 0);
    }
  }
  std::vector<uint8_t> bytes;
  if (!assembler.Finish(timestamp, bytes, why)) {
    Error(producer.output.name() + ": " + why);
    return kExitFailed;
  }
  if (!producer.output.Write(bytes.data(), bytes.size())) return kExitFailed;
  producer.output.PrintSummary(clock.Seconds());
  return kExitOk;
}

// img2webp's command line: options before an image apply to it and to the
// images after it; given only after the last image (the older form), they
// apply to every image that has none of its own. "-d" with several numbers
// gives every image's delay in order. The images and these options are taken
// out of `args`; the rest is left for the parser.
bool SplitFrames(std::vector<std::string>& args, AnimateArgs& out, const CLI::App& parser) {
  std::vector<std::string> rest;
  FrameSettings current, trailing;
  bool optionsEnded = false;
  auto valueOf = [&](size_t& i, const std::string& name, const std::string& inlined, std::string& value) {
    if (!inlined.empty()) {
      value = inlined;
      return true;
    }
    if (i + 1 >= args.size()) {
      Error(name + " needs a value");
      return false;
    }
    value = args[++i];
    return true;
  };
  auto check = [](const CLI::Validator& validator, std::string value) {
    const std::string problem = validator(value);
    if (!problem.empty()) Error(problem);
    return problem.empty();
  };
  auto set = [&](auto FrameSettings::*field, auto value) {
    current.*field = value;
    trailing.*field = value;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-' || IsNumberText(arg)) {
      out.frames.push_back({arg, current});
      trailing = {};
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = arg.find('=');
    std::string name = arg.substr(0, equals), inlined = equals == std::string::npos ? "" : arg.substr(equals + 1);
    if (name.size() > 2 && name[1] != '-') {  // "-q80"
      inlined = name.substr(2);
      name = name.substr(0, 2);
    }
    std::string value;
    if (name == "-d" || name == "--delay") {
      std::vector<uint32_t> values;
      const CLI::Validator delayCheck = NumberIn("-d", 1, 2147483647, "a delay goes from 1 to 2147483647 ms");
      if (!valueOf(i, "-d", inlined, value) || !check(delayCheck, value)) return false;
      values.push_back(static_cast<uint32_t>(std::stoul(value)));
      while (inlined.empty() && i + 1 < args.size() && IsNumberText(args[i + 1])) {
        if (!check(delayCheck, args[i + 1])) return false;
        values.push_back(static_cast<uint32_t>(std::stoul(args[++i])));
      }
      if (values.size() > 1)
        out.delays = values;
      else
        set(&FrameSettings::delay, std::optional<uint32_t>(values[0]));
    } else if (name == "--lossless" || name == "--lossy") {
      set(&FrameSettings::lossless, std::optional<bool>(name == "--lossless"));
    } else if (name == "-q" || name == "--quality") {
      if (!valueOf(i, "-q", inlined, value) || !check(QualityCheck(), value)) return false;
      set(&FrameSettings::quality, std::optional<float>(std::stof(value)));
    } else if (name == "-m" || name == "--method") {
      if (!valueOf(i, "-m", inlined, value) || !check(MethodCheck(), value)) return false;
      set(&FrameSettings::method, std::optional<int>(std::stoi(value)));
    } else {
      // A file-level option, with its values.
      rest.push_back(arg);
      const CLI::Option* option = parser.get_option_no_throw(name);
      const int values = option && inlined.empty() ? option->get_items_expected_min() : 0;
      for (int v = 0; v < values && i + 1 < args.size(); ++v) rest.push_back(args[++i]);
    }
  }
  // Options after the last image, for the images without their own.
  for (Frame& frame : out.frames) {
    FrameSettings& own = frame.settings;
    if (!own.delay) own.delay = trailing.delay;
    if (!own.lossless) own.lossless = trailing.lossless;
    if (!own.quality) own.quality = trailing.quality;
    if (!own.method) own.method = trailing.method;
  }
  if (!out.frames.empty() && !out.delays.empty() && current.delay) {
    Error("give the delays either as one list or before the images, not both");
    return false;
  }
  args = rest;
  return true;
}

CLI::App* AddConverter(CLI::App& tool, const std::string& name, const std::string& description,
                       const std::string& example, const std::string& inputHelp, AnimateArgs& args) {
  CLI::App* parser = AddSubcommand(tool, name, description, example,
                                   "Frames are encoded lossless unless --lossy is given; \"-\" reads standard input\n"
                                   "and writes standard output.");
  args.inputs.resize(1);
  parser->add_option("IN", args.inputs[0], inputHelp)->required();
  parser->add_option("-o,--output", args.output, "WebP file to write")->required();
  AddLoopOption(*parser, args);
  args.encoder.defaultCompression = DefaultCompression::kLossless;
  AddEncoderOptions(*parser, args.encoder);
  AddAnimEncoderOptions(*parser, args.anim);
  return parser;
}

}  // namespace

Command MakeGif2WebPCommand(CLI::App& tool) {
  auto args = std::make_shared<AnimateArgs>();
  CLI::App* parser = AddConverter(tool, "gif2webp", "Convert an animated GIF into an animated WebP",
                                  "kestrin gif2webp clip.gif -o clip.webp --lossy -q 80", "animated GIF file",
                                  *args);
  return {parser, [args] { return RunGif2WebP(*args); }, nullptr};
}

Command MakeApng2WebPCommand(CLI::App& tool) {
  auto args = std::make_shared<AnimateArgs>();
  CLI::App* parser = AddConverter(tool, "apng2webp", "Convert an animated PNG into an animated WebP",
                                  "kestrin apng2webp clip.png -o clip.webp --loop 3", "animated PNG file",
                                  *args);
  AddMetadataOption(*parser, args->metadata);
  return {parser, [args] { return RunApng2WebP(*args); }, nullptr};
}

Command MakeAnimCommand(CLI::App& tool) {
  auto args = std::make_shared<AnimateArgs>();
  CLI::App* parser = AddSubcommand(
      tool, "anim", "Make an animated WebP from image files",
      "kestrin anim a.png b.png -lossy -q 60 c.jpg -d 500 d.png -o abcd.webp",
      "Images may be BMP, GIF, JPEG, PNG, TIFF or WebP, all of the first one's size. As with img2webp, -d,\n"
      "--lossy, --lossless, -q and -m before an image apply to it and the images after it; given after the\n"
      "last image they apply to every image without its own, and -d with several numbers gives the delays\n"
      "in order. Frames are lossless and shown 100 ms unless told otherwise.");
  // Both are taken out of the line before the parse (SplitFrames); here for the help.
  parser->add_option("IMG", args->parsedImages, "image files, in order (two or more)");
  parser->add_option("-d,--delay", args->parsedDelays, "display time in ms of the images after it; default 100");
  parser->add_option("-o,--output", args->output, "WebP file to write")->required();
  AddLoopOption(*parser, *args);
  args->encoder.defaultCompression = DefaultCompression::kLossless;
  AddEncoderOptions(*parser, args->encoder);
  AddAnimEncoderOptions(*parser, args->anim);
  return {parser, [args] { return RunAnim(*args); },
          [args, parser](std::vector<std::string>& own) { return SplitFrames(own, *args, *parser); }};
}

}  // namespace kcli
