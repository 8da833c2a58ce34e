// `kestrin decode IN.webp -o OUT.png`: a still WebP as PNG, JPEG, BMP, TIFF or
// GIF, the format taken from the output name.
#include <map>
#include <vector>

#include "commands/commands.h"
#include "core/command_line.h"
#include "core/file_args.h"
#include "core/paths.h"
#include "core/result_messages.h"
#include "core/summary.h"
#include "core/toolkit_owners.h"
#include "core/webp_file.h"
#include "kestrin.h"

namespace kcli {
namespace {

struct DecodeArgs {
  std::string input;
  std::string output;
  std::optional<std::string> format;
  std::optional<int> jpegQuality;
};

const std::map<std::string, std::u16string>& MimeTypes() {
  static const std::map<std::string, std::u16string> types = {
      {"png", u"image/png"}, {"jpg", u"image/jpeg"}, {"jpeg", u"image/jpeg"}, {"bmp", u"image/bmp"},
      {"tif", u"image/tiff"}, {"tiff", u"image/tiff"}, {"gif", u"image/gif"},
  };
  return types;
}

bool FindEncoder(const std::u16string& mimeType, CLSID& clsid) {
  UINT count = 0;
  UINT size = 0;
  if (GdipGetImageEncodersSize(&count, &size) != Ok || size == 0) return false;
  std::vector<uint8_t> buffer(size);
  auto* encoders = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  if (GdipGetImageEncoders(count, size, encoders) != Ok) return false;
  for (UINT i = 0; i < count; ++i)
    if (encoders[i].MimeType && mimeType == encoders[i].MimeType) {
      clsid = encoders[i].Clsid;
      return true;
    }
  return false;
}

ExitStatus RunDecode(const DecodeArgs& args) {
  // The format is the output name's, or PNG on standard output (as dwebp).
  const std::string format =
      args.format ? *args.format : NamesStandardOutput(args.output) ? "png" : LowerExtension(args.output);
  const auto mimeType = MimeTypes().find(format);
  if (mimeType == MimeTypes().end()) {
    Error(args.output + ": unknown image format; name it .png, .jpg, .jpeg, .bmp, .tif, .tiff or .gif, or give --format");
    return kExitUsage;
  }
  Stopwatch clock;
  InputFile input;
  if (!input.Open(args.input)) return kExitFailed;
  OutputFile output;
  ExitStatus status;
  const InputFile* inputs[] = {&input};
  if (!output.Open(args.output, format, inputs, status)) return status;
  const Subjects subjects{input.name(), "", output.name()};

  WebPFile webp;
  if (!ReadWebPFile(input, webp)) return kExitFailed;
  if (webp.features.has_animation) {
    Error(input.name() + ": is an animation; 'kestrin frames' extracts its frames");
    return kExitFailed;
  }

  GdiplusSession session;
  if (!session.started()) {
    Error("the GDI+ layer could not start");
    return kExitFailed;
  }
  GdiplusImage bitmap(static_cast<GpImage*>(
      WebP_BitmapCreateGDIp(webp.bytes.data(), static_cast<uint64_t>(webp.size), 0, 0, 0, 0, nullptr)));
  if (!bitmap.get()) {
    Error(input.name() + ": does not decode (damaged file, or not enough memory)");
    return kExitFailed;
  }
  CLSID encoder;
  if (!FindEncoder(mimeType->second, encoder)) {
    Error(output.name() + ": the GDI+ layer has no encoder for this format");
    return kExitFailed;
  }
  EncoderParameters parameters;
  ULONG quality = static_cast<ULONG>(args.jpegQuality.value_or(0));
  parameters.Count = 1;
  parameters.Parameter[0] = {EncoderQuality, 1, EncoderParameterValueTypeLong, &quality};
  const bool withQuality = args.jpegQuality && mimeType->second == u"image/jpeg";
  const GpStatus saved =
      GdipSaveImageToFile(bitmap.get(), output.wide().c_str(), &encoder, withQuality ? &parameters : nullptr);
  if (saved != Ok) {
    Error(DescribeResult(kGdiplusSaveResults, saved, subjects));
    return kExitFailed;
  }
  if (!output.Finish()) return kExitFailed;
  output.PrintSummary(clock.Seconds());
  return kExitOk;
}

}  // namespace

Command MakeDecodeCommand(CLI::App& tool) {
  auto args = std::make_shared<DecodeArgs>();
  CLI::App* parser = AddSubcommand(tool, "decode",
                                   "Decode a still WebP into PNG, JPEG, BMP, TIFF or GIF",
                                   "kestrin decode photo.webp -o photo.png", "\"-\" reads standard input and writes standard output.");
  parser->add_option("IN", args->input, "still WebP file")->required();
  parser->add_option("-o,--output", args->output, "image file to write (.png .jpg .jpeg .bmp .tif .tiff .gif)")
      ->required();
  parser->add_option("--format", args->format, "format to write, whatever the name: png (for - the default), jpg, bmp, tif or gif")
      ->check(OneOf("--format", {"png", "jpg", "jpeg", "bmp", "tif", "tiff", "gif"}));
  parser->add_option("-q,--quality", args->jpegQuality, "JPEG quality 0-100; default 75")
      ->check(NumberIn("-q", 0, 100, "the JPEG quality goes from 0 to 100"));
  return {parser, [args] { return RunDecode(*args); }, nullptr};
}

}  // namespace kcli
