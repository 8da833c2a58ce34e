// `kestrin mux IN -o OUT`: what webpmux does to a WebP file's container
// without encoding anything again: loop count, frame durations, one frame as
// a still, and the ICC profile, EXIF and XMP chunks.
#include <map>

#include "commands/commands.h"
#include "core/command_line.h"
#include "core/file_args.h"
#include "core/paths.h"
#include "core/summary.h"
#include "core/webp_mux_edit.h"

namespace kcli {
namespace {

// Applies container edits to a WebP file held in memory, or copies one metadata chunk out of it.
// MakeMuxCommand checks single values while parsing, and RunMux then rejects combinations that
// make no sense before opening files. After that, each edit changes the same byte buffer in a
// fixed order, and the output is written once all have succeeded. The order matters, since frame
// numbers refer to the animation as it was read.
struct MuxArgs {
  std::string input;
  std::string output;
  std::optional<int> loop;
  std::vector<int> durations;             // one for all frames, or one per frame
  std::vector<std::string> duration;      // webpmux's DURATION[,FIRST[,LAST]]
  std::optional<int> frame;
  std::vector<std::string> strip;
  std::vector<std::string> set;           // KIND FILE pairs
  std::optional<std::string> get;
};

// A chunk name is exactly four characters, hence the trailing space in "XMP ". The map is also the
// list of kinds that "--strip all" walks through.
const std::map<std::string, const char*>& Fourccs() {
  static const std::map<std::string, const char*> fourccs = {{"icc", "ICCP"}, {"exif", "EXIF"}, {"xmp", "XMP "}};
  return fourccs;
}

// "100", "100,3" or "100,2,5" (0 for the last frame), as webpmux takes them.
bool ParseDuration(const std::string& text, int frames, int& duration, int& first, int& last) {
  int values[3] = {0, 1, 0};
  int count = 0;
  size_t at = 0;
  while (count < 3) {
    const size_t comma = text.find(',', at);
    const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // Decimals are refused because std::stoi would stop at the point and quietly take "1.5" as 1.
    if (!IsNumberText(part) || part.find('.') != std::string::npos) return false;
    values[count++] = std::stoi(part);
    if (comma == std::string::npos) break;
    at = comma + 1;
    // A comma after the third number means a fourth part, so "100,2,5,7" is refused.
    if (count == 3) return false;
  }
  duration = values[0];
  first = count == 1 ? 1 : values[1];
  // For 12 frames, "100" covers 1 to 12, "100,3" just frame 3, "100,2,5" frames 2 to 5, and
  // "100,2,0" frames 2 to 12.
  last = count == 1 ? frames : count == 2 ? first : values[2] == 0 ? frames : values[2];
  // WebP stores a frame's duration in 24 bits, so 0xFFFFFF (16777215 ms) is the largest that fits.
  return duration >= 0 && duration <= 0xFFFFFF && first >= 1;
}

ExitStatus RunMux(const MuxArgs& args) {
  // The optionals are tested for presence, not value, so "--loop 0" (play forever) counts as an
  // edit.
  const bool edits = args.loop || !args.durations.empty() || !args.duration.empty() || args.frame || !args.strip.empty() ||
                     !args.set.empty();
  if (!edits && !args.get) {
    Error("mux: give what to change (--loop, --durations, --duration, --frame, --strip, --set) or --get");
    return kExitUsage;
  }
  if (args.get && edits) {
    Error("--get writes a chunk's data and changes nothing; give it alone");
    return kExitUsage;
  }
  // The loop over the pairs reads element i + 1, so an odd count would run past the end.
  if (args.set.size() % 2 != 0) {
    Error("--set takes a kind and a file: --set icc profile.icc");
    return kExitUsage;
  }
  if (args.frame && args.loop) {
    Error("--frame makes a still, which has no loop count; give --loop or --frame");
    return kExitUsage;
  }
  Stopwatch clock;
  InputFile input;
  OutputFile output;
  ExitStatus status;
  // With --get the output is raw chunk data, so no WebP type is asked for. On failure, status
  // holds the exit code to return.
  if (!OpenFiles(args.input, args.output, args.get ? "" : "webp", input, output, status)) return status;
  std::optional<std::vector<uint8_t>> read = ReadWholeFile(input.path());
  if (!read) {
    Error(input.name() + ": cannot be read");
    return kExitFailed;
  }
  Bytes bytes = std::move(*read);
  // Counted once, before any edit; the duration ranges below rely on it.
  const int frames = FrameCount(bytes);
  if (frames == 0) {
    // Input that was recognised as some other kind is named as such. For WebP, text or unknown
    // kinds the message blames the mux parser instead.
    Error(input.name() + ": " + (input.kind() == FileKind::kUnknown || input.kind() == FileKind::kText ||
                                         input.kind() == FileKind::kWebP || input.kind() == FileKind::kAnimatedWebP
                                     ? std::string("libwebp's mux cannot read it (damaged, or not WebP)")
                                     : std::string("is ") + KindName(input.kind()) + ", not a WebP file"));
    return kExitFailed;
  }

  if (args.get) {
    // at() finds its key because the parser admits just icc, exif and xmp for --get.
    const std::optional<std::string> chunk = GetChunk(bytes, Fourccs().at(*args.get));
    if (!chunk) {
      Error(input.name() + ": has no " + *args.get + " data");
      return kExitFailed;
    }
    if (!output.Write(reinterpret_cast<const uint8_t*>(chunk->data()), chunk->size())) return kExitFailed;
    Note("%s: %s bytes of %s, %.2f s", output.name().c_str(), GroupedNumber(static_cast<long long>(chunk->size())).c_str(),
         args.get->c_str(), clock.Seconds());
    return kExitOk;
  }

  std::string why;
  // Captures by reference, so it reads the reason that the failing edit has just put into why.
  auto failed = [&](const std::string& what) {
    Error(input.name() + ": " + what + why);
    return kExitFailed;
  };
  if (args.durations.size() == 1) {
    if (!SetDurations(bytes, args.durations[0], 1, frames, why)) return failed("--durations: ");
  } else if (!args.durations.empty()) {
    // Several values must match the frames one to one: four values for five frames are a usage
    // error.
    if (static_cast<int>(args.durations.size()) != frames) {
      Error("--durations: give one for every frame (" + std::to_string(frames) + "), or one for all; " +
            std::to_string(args.durations.size()) + " given");
      return kExitUsage;
    }
    // Frames are numbered from 1, so index 0 sets the range 1 to 1.
    for (int i = 0; i < frames; ++i)
      if (!SetDurations(bytes, args.durations[static_cast<size_t>(i)], i + 1, i + 1, why)) return failed("--durations: ");
  }
  // These run after --durations and in the order given, so a general value can be set first and
  // single frames adjusted afterwards.
  for (const std::string& text : args.duration) {
    int duration = 0, first = 0, last = 0;
    if (!ParseDuration(text, frames, duration, first, last)) {
      Error("--duration " + text + ": give DURATION, DURATION,FRAME or DURATION,FIRST,LAST (0: the last frame)");
      return kExitUsage;
    }
    if (!SetDurations(bytes, duration, first, last, why)) return failed("--duration " + text + ": ");
  }
  if (args.loop && !SetLoopCount(bytes, *args.loop, why)) return failed("--loop: ");
  // Has to follow the duration edits: once one frame is taken out, the earlier frame count and
  // numbers no longer apply.
  if (args.frame && !TakeFrame(bytes, *args.frame, why)) return failed("--frame: ");
  // Stripping precedes setting, so "--strip all --set icc p.icc" drops the old metadata and keeps
  // the new profile.
  for (const std::string& kind : args.strip) {
    for (const auto& [name, fourcc] : Fourccs())
      if ((kind == "all" || kind == name) && !SetChunk(bytes, fourcc, std::nullopt, why)) return failed("--strip: ");
  }
  for (size_t i = 0; i < args.set.size(); i += 2) {
    // The option mixes kinds and file names, so the parser has no check on the kind; an unknown
    // one is caught here.
    const auto fourcc = Fourccs().find(args.set[i]);
    if (fourcc == Fourccs().end()) {
      Error("--set " + args.set[i] + ": give icc, exif or xmp, then the file");
      return kExitUsage;
    }
    const std::optional<std::vector<uint8_t>> data = ReadWholeFile(args.set[i + 1]);
    if (!data) {
      Error(args.set[i + 1] + ": cannot be read");
      return kExitFailed;
    }
    if (!SetChunk(bytes, fourcc->second, std::string(data->begin(), data->end()), why)) return failed("--set: ");
  }
  // Reached after the last edit has succeeded, so a half-edited file is not written.
  if (!output.Write(bytes.data(), bytes.size())) return kExitFailed;
  output.PrintSummary(clock.Seconds());
  return kExitOk;
}

}  // namespace

Command MakeMuxCommand(CLI::App& tool) {
  auto args = std::make_shared<MuxArgs>();
  CLI::App* parser = AddSubcommand(
      tool, "mux", "Change a WebP file's loop count, durations or metadata, or take out a frame, without encoding",
      "kestrin mux clip.webp -o slower.webp --durations 200 --loop 2",
      "What webpmux does, with its output: -loop, -duration, -get frame, -strip and -set. The changes are made in\n"
      "the order durations, loop, frame, strip, set. \"-\" reads standard input and writes standard output.");
  parser->add_option("IN", args->input, "WebP file")->required();
  parser->add_option("-o,--output", args->output, "file to write (WebP, or the chunk's data for --get)")->required();
  parser->add_option("--loop", args->loop, "times the animation plays, 0 forever")
      ->check(NumberIn("--loop", 0, 65535, "the loop count goes from 0 to 65535"));
  // Accepts several values after one flag, as in "--durations 100 200 300", unlike the list
  // options below that turn extra arguments off.
  parser->add_option("--durations", args->durations, "display time in ms: one for every frame, or one for all")
      ->check(NumberIn("--durations", 0, 0xFFFFFF, "a duration goes from 0 to 16777215 ms"));
  // One value per use, so that a following input name is not swallowed; repeat the flag for more
  // ranges.
  parser->add_option("--duration", args->duration, "webpmux's DURATION[,FRAME] or DURATION,FIRST,LAST (0: the last)")
      ->allow_extra_args(false);
  parser->add_option("--frame", args->frame, "frame N (from 1) as a still image")
      ->check(NumberIn("--frame", 1, 2147483647, "frames are counted from 1"));
  parser->add_option("--strip", args->strip, "take out icc, exif, xmp or all")
      ->check(OneOf("--strip", {"icc", "exif", "xmp", "all"}))
      ->allow_extra_args(false);
  // Each use takes exactly two values, and repeated uses append further pairs to the same flat
  // list.
  parser->add_option("--set", args->set, "set icc, exif or xmp from a file")
      ->expected(2)
      ->type_name("KIND FILE")
      ->allow_extra_args(false);
  parser->add_option("--get", args->get, "write the icc, exif or xmp data itself to the output")
      ->check(OneOf("--get", {"icc", "exif", "xmp"}));
  return {parser, [args] { return RunMux(*args); }, nullptr};
}

}  // namespace kcli
