/*
 * Gives the fuzz targets a scratch folder and one input file that each WriteInput call overwrites.
 * WorkPath and WriteInput both reach the folder through WorkFolder, whose static owner makes it on
 * the first call and removes it at normal exit. A folder or file that cannot be made aborts the
 * process.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "kernel/utf16.h"

namespace kestrin_fuzz {
namespace {

std::string MakeWorkFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrin-fuzz-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    std::perror("kestrin fuzz: cannot make a work folder");
    std::abort();
  }
  return buffer.data();
}

// Removes the folder with what is in it when the process exits normally.
struct FolderOwner {
  std::string path = MakeWorkFolder();
  ~FolderOwner() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& WorkFolder() {
  static const FolderOwner folder;
  return folder.path;
}

std::u16string WorkPath(const char* name) { return platform::Utf8ToUtf16(WorkFolder() + "/" + name); }

const std::u16string& WriteInput(const uint8_t* data, size_t size) {
  static const std::string path = WorkFolder() + "/input";
  static const std::u16string widePath = platform::Utf8ToUtf16(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  // write may take fewer bytes than asked, so the loop goes on from done. An empty input skips it
  // and leaves the file truncated to nothing.
  for (size_t done = 0; written && done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) {
    std::perror("kestrin fuzz: cannot write the input file");
    std::abort();
  }
  return widePath;
}

}  // namespace kestrin_fuzz
