// `kestrin frames IN.webp -o DIR`: every frame of an animation as an image file.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "commands/commands.h"
#include "core/command_line.h"
#include "core/file_args.h"
#include "core/result_messages.h"
#include "core/summary.h"
#include "core/webp_file.h"
#include "kestrin.h"

namespace kcli {
namespace {

// Creates the target folder if needed, has the toolkit extract the frames into it, and compares
// the number written with a count taken beforehand. MakeFramesCommand binds the options to a
// shared FramesArgs, and the closure it returns hands the parsed values to RunFrames.
struct FramesArgs {
  std::string input;
  std::string folder;
  std::string format = "png";
};

ExitStatus RunFrames(const FramesArgs& args) {
  InputFile input;
  if (!input.Open(args.input)) return kExitFailed;
  std::string folder = args.folder;
  // An existing folder is reused. mkdir makes just the last path component, so a missing parent
  // fails here, as does an empty name, which keeps the later folder.back() off an empty string.
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    Error(folder + ": the folder cannot be made (" + std::strerror(errno) + ")");
    return kExitFailed;
  }
  struct stat info;
  // EEXIST is also what mkdir gives for a plain file of that name, so the type is checked
  // separately.
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    Error(folder + ": not a folder");
    return kExitFailed;
  }
  // The toolkit puts the frame names right after the folder text.
  if (folder.back() != '/') folder += '/';
  std::optional<std::u16string> output = WideName(folder);
  if (!output) return kExitFailed;
  const Subjects subjects{input.name(), "", args.folder};

  Stopwatch clock;
  const int64_t expected = CountAnimationFrames(input);
  if (expected <= 0) return kExitFailed;
  const int32_t written = WebP_ExtractAnimFramesToDisk(input.wide().c_str(), output->c_str(), args.format.c_str());
  Detail("WebP_ExtractAnimFramesToDisk = %d", written);
  // Negative results are codes for the message table. A result of 0 goes on to the comparison
  // below, where it counts as a shortfall.
  if (written < 0) {
    Error(DescribeResult(kExtractFramesResults, written, subjects));
    return kExitFailed;
  }
  // With 12 frames expected and 7 written the command fails, but the 7 files stay in the folder.
  if (written < expected) {
    Error(args.folder + ": only " + std::to_string(written) + " of " + std::to_string(expected) +
          " frames could be written");
    return kExitFailed;
  }
  Note("%s: %d %s frames, %.2f s", args.folder.c_str(), written, args.format.c_str(), clock.Seconds());
  return kExitOk;
}

}  // namespace

Command MakeFramesCommand(CLI::App& tool) {
  auto args = std::make_shared<FramesArgs>();
  CLI::App* parser = AddSubcommand(tool, "frames",
                                   "Extract every frame of an animated WebP",
                                   "kestrin frames clip.webp -o frames --format png",
                                   "Frames are named <number>_<name>.<format> after the input file (stdin for \"-\").");
  parser->add_option("IN", args->input, "animated WebP file")->required();
  parser->add_option("-o,--output", args->folder, "folder for the frames (made when missing)")->required();
  parser->add_option("--format", args->format, "frame format")
      ->check(OneOf("--format", {"png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff", "webp"}))
      ->capture_default_str();
  return {parser, [args] { return RunFrames(*args); }, nullptr};
}

}  // namespace kcli
