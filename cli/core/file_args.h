// Files named on the command line. "-" (or /dev/stdin, /dev/stdout) stands
// for the tool's own standard input or output, as in libwebp's tools. The
// toolkit reads and writes files by name, so standard input is first copied
// whole into a file of its own, and what goes to standard output is written
// to a file first and copied from there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/exit_status.h"
#include "core/file_kind.h"

namespace kcli {

bool NamesStandardInput(const std::string& name);
bool NamesStandardOutput(const std::string& name);

// Standard input can be read once: false after printing why when it is named
// more than once (a usage error).
bool StandardInputNamedOnce(std::span<const std::string> names);

// A folder under $TMPDIR (or /tmp) removed with what it holds.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool made() const { return !path_.empty(); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class InputFile {
 public:
  // A readable file, or standard input taken whole; false after printing why.
  bool Open(const std::string& name);

  const std::string& name() const { return name_; }  // as messages show it
  const std::string& path() const { return path_; }  // the file the toolkit reads
  const std::u16string& wide() const { return wide_; }
  FileKind kind() const { return kind_; }
  bool piped() const { return spool_ != nullptr; }
  // The file itself on its device, for the same-file check.
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  bool Spool();

  std::string name_;
  std::string path_;
  std::u16string wide_;
  FileKind kind_ = FileKind::kUnknown;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::unique_ptr<ScratchFolder> spool_;
};

class OutputFile {
 public:
  // The file to write, or standard output through a file named with
  // `extension` (some writers take the format from it). An existing file that
  // is one of the inputs is refused, as a usage error. False after printing
  // why, with `status` set.
  bool Open(const std::string& name, const std::string& extension, std::span<const InputFile* const> inputs,
            ExitStatus& status);

  const std::string& name() const { return name_; }  // as messages show it
  const std::string& path() const { return path_; }  // where the toolkit writes
  const std::u16string& wide() const { return wide_; }
  bool piped() const { return stage_ != nullptr; }

  // What the toolkit wrote to path(), changed by `change` when one is given,
  // to its place; false after printing why.
  bool Finish(const std::function<bool(std::vector<uint8_t>&)>& change = nullptr);
  // Bytes of the tool's own, as the whole output; false after printing why.
  bool Write(const uint8_t* data, size_t size);

  // The one-line summary of what was written.
  void PrintSummary(double seconds) const;
  // Bytes written.
  int64_t size() const;

 private:
  std::string name_;
  std::string path_;
  std::u16string wide_;
  std::unique_ptr<ScratchFolder> stage_;
  int64_t written_ = -1;     // bytes the tool wrote itself; -1: see the file
  int64_t frames_ = 0;
};

// One input and the output made of it; false after printing why, with `status` set.
bool OpenFiles(const std::string& from, const std::string& to, const std::string& extension, InputFile& input,
               OutputFile& output, ExitStatus& status);

// Opens every name as an input; false after printing why the first failed.
bool OpenInputs(std::span<const std::string> names, std::vector<InputFile>& inputs);

}  // namespace kcli
