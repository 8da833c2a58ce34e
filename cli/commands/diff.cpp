// `kestrin diff A.webp B.webp`: libwebp's distortion measure between two
// still WebP files of the same size.
#include <cmath>

#include "commands/commands.h"
#include "core/command_line.h"
#include "core/file_args.h"
#include "core/result_messages.h"
#include "kestrin.h"

namespace kcli {
namespace {

// Compares two still WebP files and prints the distortion for the whole picture and for each
// channel. MakeDiffCommand binds the options to a shared DiffArgs, which RunDiff reads once
// parsing is done. RunDiff opens both inputs, has the toolkit fill five floats from the two file
// names, and prints them in dB, adding a 0 to 1 line for SSIM.
struct DiffArgs {
  std::string first;
  std::string second;
  std::string metric = "psnr";
};

ExitStatus RunDiff(const DiffArgs& args) {
  const std::string names[] = {args.first, args.second};
  // Runs before anything is opened, so a clash over standard input returns the usage status rather
  // than the failure status.
  if (!StandardInputNamedOnce(names)) return kExitUsage;
  std::vector<InputFile> files;
  if (!OpenInputs(names, files)) return kExitFailed;

  // Follows libwebp's numbering of its metrics: 0 PSNR, 1 SSIM, 2 LSIM. The last case takes any
  // other text, which is sound only because the parser limits --metric to these three.
  const int32_t metric = args.metric == "psnr" ? 0 : args.metric == "ssim" ? 1 : 2;
  float values[5] = {};
  float* result = values;
  const int32_t status = WebP_GetImagesDiffFromFile(files[0].wide().c_str(), files[1].wide().c_str(), metric, &result);
  Detail("WebP_GetImagesDiffFromFile = %d", status);
  if (status != 1) {
    Error(DescribeResult(kImagesDiffResults, status, {files[0].name(), files[1].name(), ""}));
    return kExitFailed;
  }
  // libwebp gives every metric in dB, in the order B, G, R, A, all.
  Answer("%s: %.2f dB (blue %.2f, green %.2f, red %.2f, alpha %.2f)", args.metric.c_str(), values[4], values[0],
         values[1], values[2], values[3]);
  if (metric == 1) {
    // libwebp's dB is -10 log10(1 - SSIM): the 0 to 1 value other tools show, back.
    auto unit = [](float dB) { return 1.0 - std::pow(10.0, -static_cast<double>(dB) / 10.0); };
    Answer("ssim: %.4f from 0 to 1 (blue %.4f, green %.4f, red %.4f, alpha %.4f)", unit(values[4]), unit(values[0]),
           unit(values[1]), unit(values[2]), unit(values[3]));
  }
  return kExitOk;
}

}  // namespace

Command MakeDiffCommand(CLI::App& tool) {
  auto args = std::make_shared<DiffArgs>();
  CLI::App* parser = AddSubcommand(tool, "diff",
                                   "Measure how far two still WebP images differ",
                                   "kestrin diff original.webp encoded.webp --metric ssim",
                                   "Both images must have the same size. Results are in dB; higher is closer. SSIM is\n"
                                   "also shown from 0 to 1, as Pillow's and ImageMagick's users know it.");
  parser->add_option("A", args->first, "first WebP file (the source)")->required();
  parser->add_option("B", args->second, "second WebP file (the reference)")->required();
  parser->add_option("--metric", args->metric, "psnr, ssim or lsim")
      ->check(OneOf("--metric", {"psnr", "ssim", "lsim"}))
      ->capture_default_str();
  return {parser, [args] { return RunDiff(*args); }, nullptr};
}

}  // namespace kcli
