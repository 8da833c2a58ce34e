/*
 * Turns names from the command line into files the toolkit can open by path, and carries finished
 * output to where the user asked for it. Inputs are opened first: a plain name is checked and
 * probed for its kind, while standard input is copied into a scratch folder that lives as long as
 * its InputFile. The output is opened next, against the device and inode noted for those inputs.
 * The toolkit then writes to path() and Finish delivers the result, or Write delivers bytes of the
 * tool's own.
 */
#include "core/file_args.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/command.h"
#include "core/console.h"
#include "core/output_writer.h"
#include "core/paths.h"
#include "core/summary.h"

namespace kcli {
namespace {

const char* const kStandardInput = "standard input";
const char* const kStandardOutput = "standard output";

// A pipe may hand over fewer bytes than asked, so this reads on until the buffer is full or the
// input ends. True with `got` below `wanted` therefore means the end; on false errno still holds
// the reason.
bool ReadFully(int fd, uint8_t* buffer, size_t wanted, size_t& got) {
  got = 0;
  while (got < wanted) {
    const ssize_t n = read(fd, buffer + got, wanted - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool NamesStandardInput(const std::string& name) { return name == "-" || name == "/dev/stdin"; }

bool NamesStandardOutput(const std::string& name) {
  // The tool points its own descriptor 1 elsewhere, so these names must not
  // reach the toolkit.
  return name == "-" || name == "/dev/stdout" || name == "/dev/fd/1" || name == "/proc/self/fd/1";
}

bool StandardInputNamedOnce(std::span<const std::string> names) {
  int count = 0;
  for (const std::string& name : names) count += NamesStandardInput(name) ? 1 : 0;
  if (count <= 1) return true;
  Error("standard input can be read once; name it as one input only");
  return false;
}

// mkdtemp fills in the X's in place, so the pattern must be a writable string. On failure path_
// stays empty, which is what made() reports.
ScratchFolder::ScratchFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrin-XXXXXX";
  if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  // With an error code remove_all reports a failed removal instead of throwing, which a destructor
  // must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool InputFile::Open(const std::string& name) {
  if (NamesStandardInput(name)) {
    name_ = kStandardInput;
    if (!Spool()) return false;
  } else {
    name_ = name;
    path_ = name;
    if (!CheckInputFile(name)) return false;
    kind_ = KindOfFile(name);
  }
  std::optional<std::u16string> wide = WideName(path_);
  if (!wide) return false;
  wide_ = std::move(*wide);
  struct stat info;
  if (stat(path_.c_str(), &info) == 0) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  return true;
}

bool InputFile::Spool() {
  // The kind from the first bytes names the copy, since some readers go by
  // the extension.
  uint8_t head[kKindProbeSize];
  size_t got = 0;
  if (!ReadFully(STDIN_FILENO, head, sizeof(head), got)) {
    Error(name_ + ": cannot be read (" + std::strerror(errno) + ")");
    return false;
  }
  if (got == 0) {
    Error(name_ + ": it is empty");
    return false;
  }
  kind_ = KindOfBytes(head, got);
  spool_ = std::make_unique<ScratchFolder>();
  const std::string extension = KindExtension(kind_);
  path_ = spool_->File(extension.empty() ? "stdin" : "stdin." + extension);
  std::FILE* copy = spool_->made() ? std::fopen(path_.c_str(), "wb") : nullptr;
  if (!copy) {
    Error(name_ + ": no temporary file to copy it into (" + std::strerror(errno) + ")");
    return false;
  }
  bool written = std::fwrite(head, 1, got, copy) == got;
  uint8_t buffer[1 << 16];
  // The head counts as the first piece, so `got` is above zero on entry, and a read of nothing
  // ends the loop. 70,000 bytes arrive as 4,096, 65,536, 368 and 0.
  while (written && got > 0) {
    if (!ReadFully(STDIN_FILENO, buffer, sizeof(buffer), got)) {
      std::fclose(copy);
      Error(name_ + ": cannot be read (" + std::strerror(errno) + ")");
      return false;
    }
    written = std::fwrite(buffer, 1, got, copy) == got;
  }
  // fclose stands first in the test so that the file is closed either way. It also flushes what is
  // still buffered, so a full disk may show only here.
  if (std::fclose(copy) != 0 || !written) {
    Error(name_ + ": cannot be copied into a temporary file (" + std::strerror(errno) + ")");
    return false;
  }
  return true;
}

bool OpenInputs(std::span<const std::string> names, std::vector<InputFile>& inputs) {
  inputs.clear();
  inputs.reserve(names.size());
  for (const std::string& name : names) {
    inputs.emplace_back();
    if (!inputs.back().Open(name)) return false;
  }
  return true;
}

bool OutputFile::Open(const std::string& name, const std::string& extension, std::span<const InputFile* const> inputs,
                      ExitStatus& status) {
  // Holds for every failure but the same-file one below, and means nothing when true is returned.
  status = kExitFailed;
  if (NamesStandardOutput(name)) {
    name_ = kStandardOutput;
    stage_ = std::make_unique<ScratchFolder>();
    if (!stage_->made()) {
      Error(name_ + ": no temporary file to write into first (" + std::strerror(errno) + ")");
      return false;
    }
    path_ = stage_->File(extension.empty() ? "stdout" : "stdout." + extension);
  } else {
    name_ = name;
    path_ = name;
    struct stat info;
    // Device and inode also match through a link or another spelling of the path. A name that does
    // not exist yet cannot match. Piped inputs are skipped because their numbers belong to the
    // scratch copy.
    if (stat(name.c_str(), &info) == 0) {
      for (const InputFile* input : inputs) {
        if (input->piped() || input->device() != info.st_dev || input->inode() != info.st_ino) continue;
        Error(name + ": is the same file as the input " + input->name() + "; writing it would destroy the input");
        status = kExitUsage;
        return false;
      }
    }
  }
  std::optional<std::u16string> wide = WideName(path_);
  if (!wide) return false;
  wide_ = std::move(*wide);
  return true;
}

bool OpenFiles(const std::string& from, const std::string& to, const std::string& extension, InputFile& input,
               OutputFile& output, ExitStatus& status) {
  status = kExitFailed;
  // The same-file check needs the input's device and inode, so the input is opened before the
  // output.
  if (!input.Open(from)) return false;
  const InputFile* inputs[] = {&input};
  return output.Open(to, extension, inputs, status);
}

bool OutputFile::Finish(const std::function<bool(std::vector<uint8_t>&)>& change) {
  // The toolkit wrote an ordinary file straight to its place, so without a change nothing is left
  // to do.
  if (!change && !piped()) return true;
  std::vector<uint8_t> bytes = ReadWholeFile(path_).value_or(std::vector<uint8_t>{});
  if (bytes.empty()) {
    Error(name_ + ": the file written is missing or empty");
    return false;
  }
  if (change && !change(bytes)) return false;
  return Write(bytes.data(), bytes.size());
}

bool OutputFile::Write(const uint8_t* data, size_t size) {
  // Piped bytes go out without passing through path_, so size and frames are noted here for the
  // summary. They are set before the write and count only once it returns true.
  written_ = static_cast<int64_t>(size);
  frames_ = FramesInBytes(data, size);
  if (piped()) {
    if (WriteToStandardOutput(data, size)) return true;
    Error(name_ + ": cannot be written (" + std::strerror(errno) + ")");
    return false;
  }
  std::string problem;
  if (WriteWholeFile(path_, data, size, problem)) return true;
  Error(name_ + ": cannot be written (" + problem + ")");
  return false;
}

int64_t OutputFile::size() const { return written_ >= 0 ? written_ : FileSize(path_); }

void OutputFile::PrintSummary(double seconds) const {
  if (written_ >= 0)
    PrintOutputSummary(name_, written_, frames_, seconds);
  else
    PrintOutputSummary(name_, FileSize(path_), FramesInFile(path_), seconds);
}

}  // namespace kcli
