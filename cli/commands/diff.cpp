// `kestrin diff A.webp B.webp`: libwebp's distortion measure between two
// still WebP files of the same size.
#include "commands/commands.h"
#include "core/result_messages.h"
#include "kestrin.h"

namespace kcli {
namespace {

// Compares two WebP files with one toolkit call and prints the overall figure followed by one per
// channel. The parser limits the metric to three names, which the action turns into the toolkit's
// number before handing over both file names. The files are checked and their names converted
// first, and either failing ends the command before the comparison.
struct DiffArgs {
  std::string first;
  std::string second;
  std::string metric = "psnr";
};

ExitStatus RunDiff(const DiffArgs& args) {
  const std::string files[] = {args.first, args.second};
  if (!CheckInputFiles(files)) return kExitFailed;
  std::optional<std::u16string> first = WideName(args.first);
  std::optional<std::u16string> second = WideName(args.second);
  if (!first || !second) return kExitFailed;

  // The last branch needs no test of its own: the parser lets through psnr, ssim and lsim only, so
  // what is left is lsim, number 2. A new metric name must be added in both places.
  const int32_t metric = args.metric == "psnr" ? 0 : args.metric == "ssim" ? 1 : 2;
  float values[5] = {};
  // The call takes the address of a pointer to the results. The figures are read back from the
  // array, so the array needs room for all five floats.
  float* result = values;
  const int32_t status = WebP_GetImagesDiffFromFile(first->c_str(), second->c_str(), metric, &result);
  Detail("WebP_GetImagesDiffFromFile = %d", status);
  // Only 1 means success; any other status is looked up in the table for this call, and no figures
  // are printed.
  if (status != 1) {
    Error(DescribeResult(kImagesDiffResults, status, {args.first, args.second, ""}));
    return kExitFailed;
  }
  // libwebp gives every metric in dB, in the order B, G, R, A, all.
  Answer("%s: %.2f dB (blue %.2f, green %.2f, red %.2f, alpha %.2f)", args.metric.c_str(), values[4], values[0],
         values[1], values[2], values[3]);
  return kExitOk;
}

}  // namespace

Command MakeDiffCommand(CLI::App& tool) {
  auto args = std::make_shared<DiffArgs>();
  CLI::App* parser = AddSubcommand(tool, "diff",
                                   "Measure how far two still WebP images differ",
                                   "kestrin diff original.webp encoded.webp --metric ssim",
                                   "Both images must have the same size. Results are in dB; higher is closer.");
  parser->add_option("A", args->first, "first WebP file (the source)")->required();
  parser->add_option("B", args->second, "second WebP file (the reference)")->required();
  parser->add_option("--metric", args->metric, "psnr, ssim or lsim")
      ->check(CLI::IsMember({"psnr", "ssim", "lsim"}))
      ->capture_default_str();
  return {parser, [args] { return RunDiff(*args); }};
}

}  // namespace kcli
