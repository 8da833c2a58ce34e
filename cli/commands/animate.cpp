// The animation producers: `gif2webp`, `apng2webp` and `anim` (an image list).
#include <cstdint>
#include <set>
#include <vector>

#include "commands/commands.h"
#include "core/paths.h"
#include "core/producer.h"
#include "kestrin.h"

namespace kcli {
namespace {

// Builds animated WebP files, either by converting one animated GIF or PNG or by joining a list of
// images with delays. Each maker binds its options to a shared argument struct and returns an
// action that holds the struct, so the values parsed later are there when the action runs. The
// action makes a Producer from the arguments, calls Prepare, and goes on to Produce, with a lambda
// around the toolkit call, only if Prepare succeeded. The image list is checked before that, so a
// usage error ends the command ahead of Prepare.
struct AnimateArgs : ProducerArgs {
  // Milliseconds, filled by the image list command alone; the two converters leave it empty.
  std::vector<uint32_t> delays;
};

ExitStatus RunGif2WebP(const AnimateArgs& args) {
  Producer producer(args);
  // Left unset here because it is read only when Prepare returns false, so Prepare must have
  // filled it in by then.
  ExitStatus status;
  if (!producer.Prepare(status)) return status;
  return producer.Produce("gif2webp", kConvertGifResults, [&](ProgressCallback progress) {
    // The first input is the only one: AddConverter makes room for exactly one name.
    return WebP_ConvertGIF2WebP(producer.inputs[0].c_str(), producer.output.c_str(), args.loop, &producer.config,
                                progress);
  });
}

ExitStatus RunApng2WebP(const AnimateArgs& args) {
  Producer producer(args);
  ExitStatus status;
  if (!producer.Prepare(status)) return status;
  return producer.Produce("apng2webp", kConvertApngResults, [&](ProgressCallback progress) {
    // A frame delay with denominator 0 is counted in hundredths of a second, as in PNG.
    return WebP_ConvertAPNG2WebP(producer.inputs[0].c_str(), producer.output.c_str(), args.loop, 100,
                                 &producer.config, progress);
  });
}

ExitStatus RunAnim(const AnimateArgs& args) {
  // With 3 images, 1 or 3 delays pass and 2 are refused. The parser demands at least two images,
  // so an empty delay list fails here too, which is what makes the front() further down valid.
  if (args.delays.size() != 1 && args.delays.size() != args.inputs.size()) {
    Error("give one delay for every image, or one for all (" + std::to_string(args.inputs.size()) + " images, " +
          std::to_string(args.delays.size()) + " delays)");
    return kExitUsage;
  }
  // The toolkit picks each image's reader by its name and skips names it does
  // not know, which would leave frames out without a word.
  for (const std::string& input : args.inputs) {
    // Built once and kept for later names. Entries are lower case and without the dot, to match
    // what LowerExtension returns; one name outside the set refuses the whole list.
    static const std::set<std::string> known = {"bmp", "gif", "jpg", "jpeg", "tif", "tiff", "png", "webp"};
    if (!known.count(LowerExtension(input))) {
      Error(input + ": not a name the toolkit takes as an image; name it .bmp, .gif, .jpg, .jpeg, .tif, .tiff, .png "
                    "or .webp");
      return kExitUsage;
    }
  }
  Producer producer(args);
  ExitStatus status;
  if (!producer.Prepare(status)) return status;
  std::vector<const char16_t*> names;
  // These are borrowed pointers into the producer's strings, so producer.inputs must stay
  // unchanged until Produce has returned.
  for (const std::u16string& input : producer.inputs) names.push_back(input.c_str());
  std::vector<uint32_t> delays = args.delays;
  // A single delay is repeated: {100} with 3 images becomes {100, 100, 100}. With one delay per
  // image the size already fits and nothing changes.
  delays.resize(names.size(), args.delays.front());
  // The list holds bare pointers into both vectors, so it is made after their last change of size;
  // growing either one later could leave it pointing at freed memory.
  const AnimSourceList list{names.data(), delays.data()};
  // Only the first image is examined as a whole; the codes about one file mean it.
  return producer.Produce("anim", kCreateAnimResults, [&](ProgressCallback progress) {
    return WebP_CreateWebPCreateAnim(&list, names.size(), producer.output.c_str(), args.loop, &producer.config,
                                     progress);
  });
}

CLI::App* AddConverter(CLI::App& tool, const std::string& name, const std::string& description,
                       const std::string& example, const std::string& inputHelp, AnimateArgs& args) {
  CLI::App* parser = AddSubcommand(tool, name, description, example,
                                   "Frames are encoded lossless unless --lossy is given.");
  // The option below binds to the element itself, so the element must exist first and the vector
  // must not be resized before parsing is over.
  args.inputs.resize(1);
  parser->add_option("IN", args.inputs[0], inputHelp)->required();
  parser->add_option("-o,--output", args.output, "WebP file to write")->required();
  AddLoopOption(*parser, args);
  // Only the two converters choose this default; the image list command keeps the one
  // EncoderOptions comes with.
  args.encoder.defaultCompression = DefaultCompression::kLossless;
  AddEncoderOptions(*parser, args.encoder);
  return parser;
}

}  // namespace

Command MakeGif2WebPCommand(CLI::App& tool) {
  auto args = std::make_shared<AnimateArgs>();
  CLI::App* parser = AddConverter(tool, "gif2webp", "Convert an animated GIF into an animated WebP",
                                  "kestrin gif2webp clip.gif -o clip.webp --lossy -q 80", "animated GIF file", *args);
  // The lambda's copy of the shared pointer keeps the struct alive after this function returns;
  // the parser's options refer to its fields.
  return {parser, [args] { return RunGif2WebP(*args); }};
}

Command MakeApng2WebPCommand(CLI::App& tool) {
  auto args = std::make_shared<AnimateArgs>();
  CLI::App* parser =
      AddConverter(tool, "apng2webp", "Convert an animated PNG into an animated WebP",
                   "kestrin apng2webp clip.png -o clip.webp --loop 3", "animated PNG file", *args);
  return {parser, [args] { return RunApng2WebP(*args); }};
}

Command MakeAnimCommand(CLI::App& tool) {
  auto args = std::make_shared<AnimateArgs>();
  CLI::App* parser = AddSubcommand(tool, "anim",
                                   "Make an animated WebP from image files",
                                   "kestrin anim a.png b.png c.png -d 100 100 500 -o abc.webp",
                                   "Images may be BMP, GIF, JPEG, PNG, TIFF or WebP; the first sets the canvas.");
  parser->add_option("IMG", args->inputs, "image files, in order (two or more)")->required()->expected(2, -1);
  // The parser checks the range of each value, which keeps it positive in a signed 32-bit integer.
  // Matching the number of delays to the number of images is left to RunAnim, where both lists are
  // complete.
  parser->add_option("-d,--delay", args->delays, "display time in ms: one for all images, or one per image")
      ->required()
      ->check(CLI::Range(1u, 0x7FFFFFFFu));
  parser->add_option("-o,--output", args->output, "WebP file to write")->required();
  AddLoopOption(*parser, *args);
  AddEncoderOptions(*parser, args->encoder);
  return {parser, [args] { return RunAnim(*args); }};
}

}  // namespace kcli
