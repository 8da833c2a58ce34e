#include "core/command.h"

#include "core/paths.h"

namespace kcli {

CommonOptions& Common() {
  static CommonOptions options;
  return options;
}

void AddCommonFlags(CLI::App& app) {
  // Whether both were given is checked once the whole line is parsed: they
  // may come before the subcommand or after it.
  app.add_flag("-v,--verbose", Common().verbose, "show settings, calls and the toolkit's diagnostic lines");
  app.add_flag("--quiet", Common().quiet, "print nothing but answers and errors");
}

CLI::App* AddSubcommand(CLI::App& tool, const std::string& name, const std::string& description,
                        const std::string& example, const std::string& notes) {
  CLI::App* command = tool.add_subcommand(name, description);
  command->footer((notes.empty() ? "" : notes + "\n") + "Example:\n  " + example);
  AddCommonFlags(*command);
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

bool CheckInputFiles(std::span<const std::string> paths) {
  for (const std::string& path : paths)
    if (!CheckInputFile(path)) return false;
  return true;
}

}  // namespace kcli
