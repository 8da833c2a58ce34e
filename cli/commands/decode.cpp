// `kestrin decode IN.webp -o OUT.png`: a still WebP as PNG, JPEG, BMP, TIFF or
// GIF, the format taken from the output name.
#include <map>
#include <vector>

#include "commands/commands.h"
#include "core/batch.h"
#include "core/command_line.h"
#include "core/file_args.h"
#include "core/opaque_bmp.h"
#include "core/paths.h"
#include "core/result_messages.h"
#include "core/summary.h"
#include "core/toolkit_owners.h"
#include "core/webp_file.h"
#include "kestrin.h"

namespace kcli {
namespace {

// Turns still WebP files into ordinary image files. MakeDecodeCommand binds the command line to a
// shared DecodeArgs, and RunDecode settles one format for the whole run before any file is opened.
// It then calls DecodeOne directly for a single file, or once per index through RunJobs for many.
// DecodeOne reads and checks the WebP, then takes one of two routes: an opaque picture bound for
// BMP is decoded in memory, and everything else becomes a GDI+ bitmap saved by the encoder that
// FindEncoder picks.
struct DecodeArgs {
  std::vector<std::string> inputs;
  std::string output;
  int jobs = 0;
  std::optional<std::string> format;
  // Stays empty when -q is not given, which keeps "no quality asked for" apart from a real -q 0.
  std::optional<int> jpegQuality;
};

const std::map<std::string, std::u16string>& MimeTypes() {
  static const std::map<std::string, std::u16string> types = {
      {"png", u"image/png"}, {"jpg", u"image/jpeg"}, {"jpeg", u"image/jpeg"}, {"bmp", u"image/bmp"},
      {"tif", u"image/tiff"}, {"tiff", u"image/tiff"}, {"gif", u"image/gif"},
  };
  return types;
}

// GDI+ is asked twice: first for the number of encoders and the bytes they need, then for the list
// itself. The byte size can exceed count structures because the strings they point to share the
// buffer, so the match is made while the buffer lives and only the CLSID is copied out. On false,
// clsid is left untouched.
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

// One still WebP to one image file; its summary line unless it is one of many.
JobResult DecodeOne(const DecodeArgs& args, const std::string& format, const std::string& from, const std::string& to,
                    bool summary) {
  // Dereferenced further down without a test, so callers must pass a format that is a key of
  // MimeTypes; RunDecode checks this first.
  const auto mimeType = MimeTypes().find(format);
  Stopwatch clock;
  InputFile input;
  OutputFile output;
  ExitStatus status;
  if (!OpenFiles(from, to, format, input, output, status)) return {status};
  const Subjects subjects{input.name(), "", output.name()};

  WebPFile webp;
  if (!ReadWebPFile(input, webp)) return {};
  if (webp.features.has_animation) {
    Error(input.name() + ": is an animation; 'kestrin frames' extracts its frames");
    return {};
  }

  // This route returns before GDI+ is started. A BMP from a file with an alpha channel does not
  // qualify and goes through the GDI+ bitmap below.
  if (format == "bmp" && !webp.features.has_alpha) {
    FileBytes bmp;
    if (!DecodeToOpaqueBmp(webp.bytes.data(), static_cast<size_t>(webp.size), bmp)) {
      Error(input.name() + ": does not decode (damaged file, or not enough memory)");
      return {};
    }
    if (!output.Write(bmp.data.get(), bmp.size)) return {};
    if (summary) output.PrintSummary(clock.Seconds());
    return {kExitOk, output.size()};
  }

  // Must be declared before the bitmap: locals are destroyed in reverse order, and GDI+ images
  // have to be released before GDI+ shuts down.
  GdiplusSession session;
  if (!session.started()) {
    Error("the GDI+ layer could not start");
    return {};
  }
  GdiplusImage bitmap(static_cast<GpImage*>(
      WebP_BitmapCreateGDIp(webp.bytes.data(), static_cast<uint64_t>(webp.size), 0, 0, 0, 0, nullptr)));
  if (!bitmap.get()) {
    Error(input.name() + ": does not decode (damaged file, or not enough memory)");
    return {};
  }
  CLSID encoder;
  if (!FindEncoder(mimeType->second, encoder)) {
    Error(output.name() + ": the GDI+ layer has no encoder for this format");
    return {};
  }
  EncoderParameters parameters;
  ULONG quality = static_cast<ULONG>(args.jpegQuality.value_or(0));
  parameters.Count = 1;
  parameters.Parameter[0] = {EncoderQuality, 1, EncoderParameterValueTypeLong, &quality};
  // Compares the MIME type rather than the format, so both "jpg" and "jpeg" count. With -q 90 and
  // a PNG output the encoder gets a null parameter list and the number is ignored; without -q the
  // 0 stored in quality is likewise never passed on.
  const bool withQuality = args.jpegQuality && mimeType->second == u"image/jpeg";
  const GpStatus saved =
      GdipSaveImageToFile(bitmap.get(), output.wide().c_str(), &encoder, withQuality ? &parameters : nullptr);
  if (saved != Ok) {
    Error(DescribeResult(kGdiplusSaveResults, saved, subjects));
    return {};
  }
  // GDI+ has written the picture through the output's wide name, so this route ends with Finish
  // where the BMP route hands its bytes to Write.
  if (!output.Finish()) return {};
  if (summary) output.PrintSummary(clock.Seconds());
  return {kExitOk, output.size()};
}

ExitStatus RunDecode(const DecodeArgs& args) {
  const bool many = WritesMany(args.inputs, args.output);
  // The format is the output name's, or PNG on standard output (as dwebp) and for many files.
  const std::string format =
      args.format ? *args.format : many || NamesStandardOutput(args.output) ? "png" : LowerExtension(args.output);
  // The choices of --format are checked by the parser, but an extension taken from -o is not: "-o
  // photo.xyz" without --format ends here as a usage error.
  if (MimeTypes().find(format) == MimeTypes().end()) {
    Error(args.output + ": unknown image format; name it .png, .jpg, .jpeg, .bmp, .tif, .tiff or .gif, or give --format");
    return kExitUsage;
  }
  if (!many) return DecodeOne(args, format, args.inputs[0], args.output, true).status;
  std::vector<std::string> outputs;
  // Both checks come before the first job starts, so a bad set of names is a usage error with
  // nothing decoded. The job below relies on outputs[i] belonging to inputs[i].
  if (!StandardInputNamedOnce(args.inputs) || !PlanOutputs(args.inputs, args.output, format, outputs)) return kExitUsage;
  return RunJobs("decode", args.inputs, args.jobs,
                 [&](size_t i) { return DecodeOne(args, format, args.inputs[i], outputs[i], false); });
}

}  // namespace

Command MakeDecodeCommand(CLI::App& tool) {
  // The parser keeps references to these fields and fills them after this function has returned.
  // The lambda's copy of the shared pointer keeps them alive until the command runs.
  auto args = std::make_shared<DecodeArgs>();
  CLI::App* parser = AddSubcommand(tool, "decode",
                                   "Decode a still WebP into PNG, JPEG, BMP, TIFF or GIF",
                                   "kestrin decode photo.webp -o photo.png", "\"-\" reads standard input and writes standard output.");
  parser->add_option("IN", args->inputs, "still WebP files")->required();
  AddOutputAndJobs(*parser, args->output, args->jobs, "image file (.png .jpg .jpeg .bmp .tif .tiff .gif)");
  parser->add_option("--format", args->format, "format to write, whatever the name: png (for - the default), jpg, bmp, tif or gif")
      ->check(OneOf("--format", {"png", "jpg", "jpeg", "bmp", "tif", "tiff", "gif"}));
  parser->add_option("-q,--quality", args->jpegQuality, "JPEG quality 0-100; default 75")
      ->check(NumberIn("-q", 0, 100, "the JPEG quality goes from 0 to 100"));
  return {parser, [args] { return RunDecode(*args); }, nullptr};
}

}  // namespace kcli
