/*
 * Converts file names to UTF-16 and asks the file system about them: whether an input can be read,
 * why an output failed, how large a file is and what it holds. The functions share no state and
 * report trouble through what they return. Their checks describe the moment they run, so a later
 * open can still fail.
 */
#include "core/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kernel/utf16.h"

namespace kcli {

std::optional<std::u16string> ToWide(const std::string& text) {
  if (text.empty()) return std::u16string();
  // With the length given as -1 the count includes the terminating null: "abc" needs 4 units, and
  // the last is dropped at the end.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::u16string wide(static_cast<size_t>(units), u'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, wide.data(), units) != units)
    return std::nullopt;
  wide.pop_back();  // the terminating null
  return wide;
}

std::optional<std::string> InputFileProblem(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::string("no such file");
    return std::string(std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return std::string("is a folder, not a file");
  // Asked separately because stat() needs no read permission on the file itself.
  if (access(path.c_str(), R_OK) != 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
  return std::nullopt;
}

std::string WriteFailureReason(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "a.webp" is checked in ".", "/a.webp" in "/" and "out/a.webp" in "out".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "folder " + folder + " does not exist";
  if (access(folder.c_str(), W_OK) != 0) return "no permission to write in " + folder;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "a folder of that name exists";
  return "";
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  // fread() gives 0 at the end of the file and on an error alike; ferror() tells them apart and
  // must be asked before the file is closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return bytes;
}

int64_t FileSize(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

std::string LowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder: "v1.2/clip" has no extension, while
  // "v1.2/clip.GIF" gives "gif".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace kcli
