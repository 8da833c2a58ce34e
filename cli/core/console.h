// Where the tool writes: answers on standard output, notes and errors on
// standard error, and the toolkit's own diagnostic lines out of the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kcli {

enum class Verbosity { kQuiet, kNormal, kVerbose };

// Options every subcommand carries.
struct CommonOptions {
  bool quiet = false;
  bool verbose = false;
  std::vector<uint64_t> pixelLimits;  // --limit-pixels: image [conversion]
  Verbosity Level() const { return quiet ? Verbosity::kQuiet : verbose ? Verbosity::kVerbose : Verbosity::kNormal; }
};

// Called once the command line is parsed. The toolkit writes its diagnostic
// lines on file descriptor 1; they are moved to standard error in verbose
// mode and dropped otherwise, so standard output carries only answers and the
// files written to it.
void SetUpConsole(Verbosity level);
Verbosity ConsoleLevel();

// The standard output the tool was started with, for a file written to it
// ("-o -"); false (errno set) when the bytes could not all be written.
bool WriteToStandardOutput(const uint8_t* data, size_t size);

// An answer the user asked for (info, diff, version).
void Answer(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A note for people (summaries); not with --quiet.
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Detail shown with --verbose only.
void Detail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An error message; always shown, prefixed with the program name.
void Error(const std::string& message);

// True when standard error is a terminal that a progress bar may draw on.
bool ErrorStreamIsTerminal();

}  // namespace kcli
