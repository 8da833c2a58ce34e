// `kestrin encode IN -o OUT.webp`: any image the toolkit reads, as WebP.
#include <cstring>

#include "commands/commands.h"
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

struct EncodeArgs {
  std::string input;
  std::string output;
  EncoderOptions encoder;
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
  bytes.assign(encoded.data, encoded.data + encoded.dataSize);
  WebP_FreeUp(&encoded);
  return true;
}

ExitStatus RunEncode(const EncodeArgs& args) {
  WebPConfig config;
  std::string problem;
  if (!BuildEncoderConfig(args.encoder, config, problem)) {
    Error(problem);
    return kExitUsage;
  }
  PictureWork work;
  if (args.crop.size() == 4) work.crop = {args.crop[0], args.crop[1], args.crop[2], args.crop[3]};
  if (args.resize.size() == 2) work.resize = {args.resize[0], args.resize[1]};
  work.noAlpha = args.noAlpha;

  Stopwatch clock;
  InputFile input;
  if (!input.Open(args.input)) return kExitFailed;
  OutputFile output;
  ExitStatus status;
  const InputFile* inputs[] = {&input};
  if (!output.Open(args.output, "webp", inputs, status)) return status;
  Detail("encoder: %s", DescribeConfig(config).c_str());

  GdiplusSession session;
  if (!session.started()) {
    Error("the GDI+ layer could not start");
    return kExitFailed;
  }
  DecodedImage image;
  std::string why;
  const ImageReader reader = ReaderForKind(input.kind());
  if (!image.Load(input, reader == ImageReader::kNone ? ImageReader::kGdiplus : reader, why)) {
    if (image.loadStatus() != Ok)
      Error(DescribeResult(kGdiplusLoadResults, image.loadStatus(), {input.name(), "", output.name()}));
    else
      Error(input.name() + ": " + why);
    return kExitFailed;
  }
  const KeptMetadata kept(args.metadata, input);
  std::vector<uint8_t> bytes;
  if (work.Needed(config)) {
    Detail("the picture is worked on first, as cwebp does (crop, resize, alpha, sharp YUV)");
    if (!EncodeWorkedPicture(image, work, config, bytes, why)) {
      Error(input.name() + ": " + why);
      return kExitFailed;
    }
  } else if (!EncodeWithToolkit(image, input, output, config, bytes)) {
    return kExitFailed;
  }
  if (!kept.AddTo(bytes, output)) return kExitFailed;
  if (!output.Write(bytes.data(), bytes.size())) return kExitFailed;
  output.PrintSummary(clock.Seconds());
  return kExitOk;
}

}  // namespace

Command MakeEncodeCommand(CLI::App& tool) {
  auto args = std::make_shared<EncodeArgs>();
  CLI::App* parser = AddSubcommand(tool, "encode", "Encode an image (PNG, JPEG, GIF, BMP, TIFF, WebP) as WebP",
                                   "kestrin encode photo.jpg -o photo.webp -q 80 -m 6",
                                   "cwebp's options are taken as it spells them (-q 80 -sharp_yuv -resize 640 0 ...);\n"
                                   "\"-\" reads standard input and writes standard output.");
  parser->add_option("IN", args->input, "image file")->required();
  parser->add_option("-o,--output", args->output, "WebP file to write")->required();
  const char* group = "Picture (before encoding, as cwebp)";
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
