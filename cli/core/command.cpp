#include "core/command.h"

#include "core/paths.h"
#include "core/result_messages.h"
#include "kernel/files.h"
#include "kernel/pixel_limits.h"
#include "kernel/whole_file.h"

namespace kcli {

// A single object, created on first use. Every subcommand binds its flags to it, so whichever one
// is parsed fills the same fields.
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
  // Every subcommand that reads images takes the readers' limits.
  if (name != "record" && name != "version")
    command
        ->add_option("--limit-pixels", Common().pixelLimits,
                     "most pixels one image may have, and canvas pixels x frames one conversion (defaults " +
                         std::to_string(PIXEL_LIMIT_DEFAULT_IMAGE) + " and " +
                         std::to_string(PIXEL_LIMIT_DEFAULT_CONVERSION) + "; 0: no limit)")
        ->expected(1, 2)
        ->check(CLI::NonNegativeNumber)  // before the conversion to unsigned, which would wrap -5
        ->type_name("IMAGE [CONVERSION]");
  return command;
}

void ApplyPixelLimits() {
  const std::vector<uint64_t>& given = Common().pixelLimits;
  if (given.empty()) return;
  const PIXEL_LIMITS limits{given[0], given.size() > 1 ? given[1] : PIXEL_LIMIT_DEFAULT_CONVERSION};
  SetPixelLimits(&limits);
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

bool CheckOutputWritable(const std::string& path) {
  std::optional<std::u16string> wide = WideName(path);
  if (!wide) return false;
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  DWORD error = ERROR_ACCESS_DENIED;
  bool writable = attributes == INVALID_FILE_ATTRIBUTES ||
                  (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
  // A device or FIFO is written in place; a file, or none yet, through a
  // temporary beside it: the same one the writer would make.
  if (writable && (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DEVICE) == 0)) {
    const std::u16string probe = platform::CreateTemporaryBeside(wide->c_str());
    writable = !probe.empty();
    if (writable) DeleteFileW(probe.c_str());
    else error = GetLastError();
  }
  if (!writable) Error(path + ": cannot be written (" + WriteFailureCause(path, error) + ")");
  return writable;
}

}  // namespace kcli
