// `kestrin encode IN -o OUT.webp`: any image the GDI+ layer opens, as WebP.
#include <cstring>

#include "commands/commands.h"
#include "core/encoder_options.h"
#include "core/paths.h"
#include "core/result_messages.h"
#include "core/summary.h"
#include "core/toolkit_owners.h"
#include "kernel/files.h"
#include "kernel/whole_file.h"
#include "kestrin.h"

namespace kcli {
namespace {

struct EncodeArgs {
  std::string input;
  std::string output;
  EncoderOptions encoder;
};

// The encoded bytes, written where the user asked: whole, or not at all.
bool WriteOutput(const std::string& path, const std::u16string& wide, const uint8_t* data, uint64_t size) {
  if (WriteWholeFileW(wide.c_str(), data, size) == WHOLE_FILE_WRITTEN) return true;
  Error(path + ": cannot be written (" + WriteFailureCause(path, GetLastError()) + ")");
  return false;
}

ExitStatus RunEncode(const EncodeArgs& args) {
  WebPConfig config;
  std::string problem;
  if (!BuildEncoderConfig(args.encoder, config, problem)) {
    Error(problem);
    return kExitUsage;
  }
  const std::optional<FileNames> names = InputAndOutput(args.input, args.output);
  if (!names) return kExitFailed;
  const char16_t* input = names->input.c_str();
  const Subjects subjects{args.input, "", args.output};
  Detail("encoder: %s", DescribeConfig(config).c_str());

  Stopwatch clock;
  GdiplusSession session;
  if (!session.started()) {
    Error("the GDI+ layer could not start");
    return kExitFailed;
  }
  GdiplusImage image;
  const GpStatus loaded = GdipLoadImageFromFile(input, image.out());
  if (loaded != Ok) {
    Error(DescribeResult(kGdiplusLoadResults, loaded, subjects));
    return kExitFailed;
  }
  WebPMemoryResult encoded;
  std::memset(&encoded, 0, sizeof(encoded));
  const int32_t result = WebP_CreateWebPAdvancedFromBitmap(input, image.get(), &config, 1, &encoded);
  Detail("WebP_CreateWebPAdvancedFromBitmap = %d", result);
  if (result != 1) {
    Error(DescribeResult(kAdvancedEncoderResults, result, subjects));
    return kExitFailed;
  }
  const bool written = WriteOutput(args.output, names->output, encoded.data, encoded.dataSize);
  WebP_FreeUp(&encoded);
  if (!written) return kExitFailed;
  PrintOutputSummary(args.output, clock);
  return kExitOk;
}

}  // namespace

Command MakeEncodeCommand(CLI::App& tool) {
  auto args = std::make_shared<EncodeArgs>();
  CLI::App* parser = AddSubcommand(tool, "encode", "Encode an image (PNG, JPEG, GIF, BMP, TIFF) as WebP",
                                   "kestrin encode photo.jpg -o photo.webp -q 80 -m 6");
  parser->add_option("IN", args->input, "image file")->required();
  parser->add_option("-o,--output", args->output, "WebP file to write")->required();
  AddEncoderOptions(*parser, args->encoder);
  return {parser, [args] { return RunEncode(*args); }};
}

}  // namespace kcli
