/*
 * Holds what subcommands share: the common flags, the help footer, and the checks that turn typed
 * file names into the form the toolkit takes. The helpers that refuse a file print the reason
 * themselves, so callers only need to return an exit status.
 */
#include "core/command.h"

#include "core/paths.h"

namespace kcli {

// A single object, created on first use. Every subcommand binds its flags to it, so whichever one
// is parsed fills the same fields.
CommonOptions& Common() {
  static CommonOptions options;
  return options;
}

CLI::App* AddSubcommand(CLI::App& tool, const std::string& name, const std::string& description,
                        const std::string& example, const std::string& notes) {
  CLI::App* command = tool.add_subcommand(name, description);
  command->footer((notes.empty() ? "" : notes + "\n") + "Example:\n  " + example);
  CLI::Option* verbose = command->add_flag("-v,--verbose", Common().verbose,
                                           "show settings, calls and the toolkit's diagnostic lines");
  CLI::Option* quiet = command->add_flag("--quiet", Common().quiet, "print nothing but answers and errors");
  // Giving both flags is a parse error, so CommonOptions::Level() never has to choose between
  // them.
  quiet->excludes(verbose);
  return command;
}

std::optional<std::u16string> WideName(const std::string& path) {
  std::optional<std::u16string> wide = ToWide(path);
  if (!wide) Error(path + ": the name is not valid UTF-8");
  return wide;
}

bool CheckInputFile(const std::string& path) {
  if (std::optional<std::string> problem = InputFileProblem(path)) {
    Error(path + ": " + *problem);
    return false;
  }
  return true;
}

std::optional<FileNames> InputAndOutput(const std::string& input, const std::string& output) {
  if (!CheckInputFile(input)) return std::nullopt;
  std::optional<std::u16string> wideInput = WideName(input);
  // Both names are converted before either result is tested, so two bad names give two messages.
  std::optional<std::u16string> wideOutput = WideName(output);
  if (!wideInput || !wideOutput) return std::nullopt;
  return FileNames{std::move(*wideInput), std::move(*wideOutput)};
}

bool CheckInputFiles(std::span<const std::string> paths) {
  for (const std::string& path : paths)
    if (!CheckInputFile(path)) return false;
  return true;
}

}  // namespace kcli
