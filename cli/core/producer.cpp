/*
 * Carries a producer from its options to a finished file. Prepare() comes first and must succeed:
 * it fills the encoder configuration and opens the inputs and the output. Produce() then runs the
 * export, finishes the output and prints the summary, or puts the result code in words through
 * Describe().
 */
#include "core/producer.h"

#include "core/command.h"
#include "core/command_line.h"
#include "core/console.h"
#include "core/progress_bar.h"

namespace kcli {

void AddLoopOption(CLI::App& command, ProducerArgs& args) {
  command.add_option("--loop", args.loop, "times the animation plays, 0 forever (the default)")
      ->check(NumberIn("--loop", 0, 65535, "the loop count goes from 0 to 65535"));
}

bool Producer::Prepare(ExitStatus& status) {
  std::string problem;
  if (!BuildEncoderConfig(args_.encoder, config, problem)) {
    Error(problem);
    status = kExitUsage;
    return false;
  }
  if (!StandardInputNamedOnce(args_.inputs)) {
    status = kExitUsage;
    return false;
  }
  // From here on a failure concerns the files, not the command line, so the status changes before
  // they are opened.
  status = kExitFailed;
  if (!OpenInputs(args_.inputs, inputs)) return false;
  std::vector<const InputFile*> read;
  // These pointers go into `inputs`, which must not grow while they are in use.
  for (const InputFile& input : inputs) read.push_back(&input);
  if (!output.Open(args_.output, "webp", read, status)) return false;
  Detail("encoder: %s", DescribeConfig(config).c_str());
  return true;
}

std::string Producer::Describe(const ResultTable& table, int32_t code) const {
  const std::string input = inputs.empty() ? args_.subject : inputs[0].name();
  // The caller's own words win; an empty answer falls through to the table.
  if (explain) {
    const std::string words = explain(code);
    if (!words.empty()) return input + ": " + words;
  }
  return DescribeResult(table, code, {input, "", output.name()});
}

ExitStatus Producer::Produce(const char* label, const ResultTable& table,
                             const std::function<int32_t(ProgressCallback)>& call,
                             const std::function<bool(std::vector<uint8_t>&)>& change) {
  int32_t result;
  {
    // The block ends the bar's life, which erases it, before anything below is printed.
    ProgressBar bar(label);
    result = call(ProgressBar::Callback());
  }
  Detail("%s = %d", table.callName, result);
  if (result != 1) {
    Error(Describe(table, result));
    return kExitFailed;
  }
  if (!output.Finish(change)) return kExitFailed;
  output.PrintSummary(clock_.Seconds());
  return kExitOk;
}

}  // namespace kcli
