/*
 * Keeps the tool's answers apart from diagnostic lines that also go to descriptor 1. SetUpConsole
 * saves a duplicate of the original standard output in `answers`, then points descriptor 1 at
 * standard error or /dev/null. Answer and WriteToStandardOutput use the duplicate, while notes,
 * details and errors go to standard error, filtered by `level`. Both variables are plain globals,
 * so set them before other threads write.
 */
#include "core/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace kcli {
namespace {

Verbosity level = Verbosity::kNormal;
std::FILE* answers = stdout;

// One line in one write: jobs on several threads never mix their lines.
void WriteTo(std::FILE* stream, const char* format, va_list args) {
  // The measuring call uses up its argument list, so it gets a copy and the real one stays fresh
  // for the second call.
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (length < 0) return;
  // The extra byte takes the terminator, then becomes the newline.
  std::string line(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(line.data(), line.size(), format, args);
  line.back() = '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

void SetUpConsole(Verbosity newLevel) {
  level = newLevel;
  // Text still buffered would otherwise come out at the new target.
  std::fflush(stdout);
  const int answerFd = dup(STDOUT_FILENO);
  if (answerFd < 0) return;  // answers and diagnostic lines then share stdout
  std::FILE* stream = fdopen(answerFd, "w");
  if (!stream) {
    close(answerFd);
    return;
  }
  const int target = level == Verbosity::kVerbose ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (target < 0) {
    std::fclose(stream);
    return;
  }
  dup2(target, STDOUT_FILENO);
  close(target);
  answers = stream;
}

Verbosity ConsoleLevel() { return level; }

bool WriteToStandardOutput(const uint8_t* data, size_t size) {
  // Earlier answers must leave the buffer before write() goes past it.
  std::fflush(answers);
  const int fd = fileno(answers);
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    // An interrupted write is retried, and a short one goes on from where it stopped.
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void Answer(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteTo(answers, format, args);
  va_end(args);
}

void Note(const char* format, ...) {
  if (level == Verbosity::kQuiet) return;
  va_list args;
  va_start(args, format);
  WriteTo(stderr, format, args);
  va_end(args);
}

void Detail(const char* format, ...) {
  if (level != Verbosity::kVerbose) return;
  va_list args;
  va_start(args, format);
  WriteTo(stderr, format, args);
  va_end(args);
}

void Error(const std::string& message) {
  const std::string line = "kestrin: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

bool ErrorStreamIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace kcli
