// `kestrin encode IN -o OUT.webp`: any image the toolkit reads, as WebP.
#include <cstring>

#include "commands/commands.h"
#include "core/batch.h"
#include "core/command_line.h"
#include "core/decoded_image.h"
#include "core/encoder_options.h"
#include "core/file_args.h"
#include "core/kept_metadata.h"
#include "core/result_messages.h"
#include "core/still_picture.h"
#include "core/summary.h"
#include "core/toolkit_owners.h"
#include "kestrin.h"

namespace kcli {
namespace {

// Encodes images to WebP, one at a time or as a batch. RunEncode turns the options into one
// WebPConfig and one PictureWork before any file is opened, then runs EncodeOne for the single
// input or for each index through RunJobs. EncodeOne loads the picture and sends it either through
// the crop, resize and alpha work or straight to the toolkit's encoder. Both routes leave the WebP
// in a byte vector, to which the kept metadata is added before the one write.
struct EncodeArgs {
  std::vector<std::string> inputs;
  std::string output;
  int jobs = 0;
  EncoderOptions encoder;
  // Empty unless --crop is given, otherwise X, Y, W, H in that order; RunEncode tests the size to
  // tell the two apart. The resize list works the same way with W, H.
  std::vector<int> crop;
  std::vector<int> resize;
  bool noAlpha = false;
  std::string metadata = "all";
};

// The toolkit's encoder, into memory; false after printing why.
bool EncodeWithToolkit(DecodedImage& image, const InputFile& input, const OutputFile& output, WebPConfig& config,
                       std::vector<uint8_t>& bytes) {
  WebPMemoryResult encoded;
  std::memset(&encoded, 0, sizeof(encoded));
  const int32_t result = WebP_CreateWebPAdvancedFromBitmap(input.wide().c_str(), image.image(), &config, 1, &encoded);
  Detail("WebP_CreateWebPAdvancedFromBitmap = %d", result);
  if (result != 1) {
    Error(DescribeResult(kAdvancedEncoderResults, result, {input.name(), "", output.name()}));
    return false;
  }
  // The result is copied into the caller's vector first, because WebP_FreeUp then releases the
  // toolkit's buffer.
  bytes.assign(encoded.data, encoded.data + encoded.dataSize);
  WebP_FreeUp(&encoded);
  return true;
}

// One image to one WebP; its summary line unless it is one of many.
JobResult EncodeOne(const EncodeArgs& args, const WebPConfig& settings, const PictureWork& work, const std::string& from,
                    const std::string& to, bool summary) {
  WebPConfig config = settings;  // the toolkit's encoder may change it
  Stopwatch clock;
  InputFile input;
  OutputFile output;
  ExitStatus status;
  if (!OpenFiles(from, to, "webp", input, output, status)) return {status};

  // Has to outlive the image declared below, which may hold a GDI+ bitmap; reverse destruction
  // order sees to that.
  GdiplusSession session;
  if (!session.started()) {
    Error("the GDI+ layer could not start");
    return {};
  }
  DecodedImage image;
  std::string why;
  const ImageReader reader = ReaderForKind(input.kind());
  // An input whose kind has no reader of its own is still tried with GDI+, so an unrecognised file
  // fails only if GDI+ cannot load it either.
  if (!image.Load(input, reader == ImageReader::kNone ? ImageReader::kGdiplus : reader, why)) {
    // A status other than Ok means GDI+ itself refused the file, and its code is put into words.
    // With the status still Ok, the reason for the failure is the text in why.
    if (image.loadStatus() != Ok)
      Error(DescribeResult(kGdiplusLoadResults, image.loadStatus(), {input.name(), "", output.name()}));
    else
      Error(input.name() + ": " + why);
    return {};
  }
  const KeptMetadata kept(args.metadata, input);
  std::vector<uint8_t> bytes;
  // The config is consulted as well as the work because sharp YUV is an encoder setting, yet it
  // also calls for the worked route. A plain encode with no crop, resize or alpha change goes to
  // the toolkit instead.
  if (work.Needed(config)) {
    Detail("the picture is worked on first, as cwebp does (crop, resize, alpha, sharp YUV)");
    if (!EncodeWorkedPicture(image, work, config, bytes, why)) {
      Error(input.name() + ": " + why);
      return {};
    }
  } else if (!EncodeWithToolkit(image, input, output, config, bytes)) {
    return {};
  }
  // Metadata goes in before the write, so the output receives the complete file in one piece; if
  // adding it fails, Write is not called.
  if (!kept.AddTo(bytes, output) || !output.Write(bytes.data(), bytes.size())) return {};
  if (summary) output.PrintSummary(clock.Seconds());
  return {kExitOk, output.size()};
}

ExitStatus RunEncode(const EncodeArgs& args) {
  WebPConfig config;
  std::string problem;
  // Settings that do not fit together are reported once here as a usage error, rather than once
  // per image in a batch.
  if (!BuildEncoderConfig(args.encoder, config, problem)) {
    Error(problem);
    return kExitUsage;
  }
  PictureWork work;
  if (args.crop.size() == 4) work.crop = {args.crop[0], args.crop[1], args.crop[2], args.crop[3]};
  if (args.resize.size() == 2) work.resize = {args.resize[0], args.resize[1]};
  work.noAlpha = args.noAlpha;
  Detail("encoder: %s", DescribeConfig(config).c_str());
  // Indexing the first input needs no test, since the parser requires at least one IN.
  if (!WritesMany(args.inputs, args.output)) return EncodeOne(args, config, work, args.inputs[0], args.output, true).status;

  std::vector<std::string> outputs;
  if (!StandardInputNamedOnce(args.inputs) || !PlanOutputs(args.inputs, args.output, "webp", outputs)) return kExitUsage;
  // The jobs share config and work by reference. EncodeOne takes both as const and copies the
  // config, so one image's encode cannot alter the settings of the next.
  return RunJobs("encode", args.inputs, args.jobs,
                 [&](size_t i) { return EncodeOne(args, config, work, args.inputs[i], outputs[i], false); });
}

}  // namespace

Command MakeEncodeCommand(CLI::App& tool) {
  auto args = std::make_shared<EncodeArgs>();
  CLI::App* parser = AddSubcommand(tool, "encode", "Encode an image (PNG, JPEG, GIF, BMP, TIFF, WebP) as WebP",
                                   "kestrin encode photo.jpg -o photo.webp -q 80 -m 6",
                                   "cwebp's options are taken as it spells them (-q 80 -sharp_yuv -resize 640 0 ...);\n"
                                   "\"-\" reads standard input and writes standard output. Several images are encoded\n"
                                   "into the folder -o names, as <name>.webp, or to -o 'out/{name}-small.webp'.");
  parser->add_option("IN", args->inputs, "image files")->required();
  AddOutputAndJobs(*parser, args->output, args->jobs, "WebP file");
  const char* group = "Picture (before encoding, as cwebp)";
  // Takes exactly four values: in "--crop 0 0 64 64 in.png" the file name is left for IN. The
  // range check applies to each number by itself, and 16383 is the largest side a WebP can have.
  parser->add_option("--crop", args->crop, "keep the rectangle X Y W H of the image")
      ->expected(4)
      ->type_name("X Y W H")
      ->allow_extra_args(false)
      ->check(NumberIn("--crop", 0, 16383, "a side or corner goes from 0 to 16383"))
      ->group(group);
  parser->add_option("--resize", args->resize, "scale to W H after any crop; 0 follows the other side")
      ->expected(2)
      ->type_name("W H")
      ->allow_extra_args(false)
      ->check(NumberIn("--resize", 0, 16383, "a side goes from 0 to 16383"))
      ->group(group);
  parser->add_flag("--no-alpha", args->noAlpha, "drop the alpha channel")->group(group);
  AddMetadataOption(*parser, args->metadata);
  AddEncoderOptions(*parser, args->encoder);
  return {parser, [args] { return RunEncode(*args); }, nullptr};
}

}  // namespace kcli
