/*
 * Prepares and runs one export. Prepare turns the arguments into the public config, inputs and
 * output fields, and Produce then makes the export call, words its failure or prints the summary.
 * The stopwatch starts when the Producer is constructed, so the reported time includes Prepare.
 */
#include "core/producer.h"

#include "core/command.h"
#include "core/console.h"
#include "core/progress_bar.h"

namespace kcli {

void AddLoopOption(CLI::App& command, ProducerArgs& args) {
  command.add_option("--loop", args.loop, "times the animation plays; 0 plays forever")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
}

bool Producer::Prepare(ExitStatus& status) {
  std::string problem;
  if (!BuildEncoderConfig(args_.encoder, config, problem)) {
    Error(problem);
    status = kExitUsage;
    return false;
  }
  // Set ahead of the file checks, so each early return below reports it; it stays set on success
  // too, so status means something only after false.
  status = kExitFailed;
  if (!CheckInputFiles(args_.inputs)) return false;
  for (const std::string& input : args_.inputs) {
    std::optional<std::u16string> wide = WideName(input);
    if (!wide) return false;
    inputs.push_back(std::move(*wide));
  }
  std::optional<std::u16string> wideOutput = WideName(args_.output);
  if (!wideOutput) return false;
  output = std::move(*wideOutput);
  Detail("encoder: %s, loop %d", DescribeConfig(config).c_str(), args_.loop);
  return true;
}

ExitStatus Producer::Produce(const char* label, const ResultTable& table,
                             const std::function<int32_t(ProgressCallback)>& call) {
  int32_t result;
  {
    // The inner scope destroys the bar, erasing it, before any message below is printed.
    ProgressBar bar(label);
    result = call(ProgressBar::Callback());
  }
  Detail("%s = %d", table.callName, result);
  if (result != 1) {
    const std::string input = args_.inputs.empty() ? args_.subject : args_.inputs[0];
    Error(DescribeResult(table, result, {input, "", args_.output}));
    return kExitFailed;
  }
  PrintOutputSummary(args_.output, clock_);
  return kExitOk;
}

}  // namespace kcli
