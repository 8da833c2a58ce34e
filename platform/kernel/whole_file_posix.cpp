// The whole-file writer on POSIX: open(O_EXCL), write, fsync, rename(2).
#include "kernel/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "kernel/handles.h"
#include "kernel/utf16.h"

using platform::detail::ConvertPath;
using platform::detail::lastError;
using platform::detail::SetErrorFromErrno;

namespace {

constexpr char kTemporaryPrefix[] = ".kestrin-";
constexpr char kTemporarySuffix[] = ".tmp";
// A temporary this old belongs to a writer that is gone.
constexpr time_t kStaleSeconds = 24 * 60 * 60;
// A folder is swept once in this long by a process, not at every write: an
// extraction writes thousands of files into one folder.
constexpr time_t kSweepAgainSeconds = 60 * 60;
// One write call moves at most this much (the system's own cap is near 2 GiB).
constexpr size_t kWriteChunk = size_t{1} << 30;

// The folder part of a POSIX path, for names beside it.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool AllDigits(const char* begin, const char* end) {
  if (begin == end) return false;
  for (const char* c = begin; c != end; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// ".kestrin-<digits>-<digits>.tmp", the names WriteWholeFileW makes.
bool IsTemporaryName(const char* name) {
  const size_t length = std::strlen(name), prefix = sizeof kTemporaryPrefix - 1, suffix = sizeof kTemporarySuffix - 1;
  if (length <= prefix + suffix || std::strncmp(name, kTemporaryPrefix, prefix) != 0 ||
      std::strcmp(name + length - suffix, kTemporarySuffix) != 0)
    return false;
  const char* begin = name + prefix;
  const char* end = name + length - suffix;
  const char* dash = std::find(begin, end, '-');
  return dash != end && AllDigits(begin, dash) && AllDigits(dash + 1, end);
}

struct SweptFolder {
  dev_t device;
  ino_t inode;
  std::string path;  // with the inode, so that a new folder that reuses an old one's inode is swept
  time_t at;
};
std::mutex sweptMutex;
std::vector<SweptFolder> swept;

// True when the folder was not swept lately; notes it as swept now.
bool DueForSweep(const struct stat& folder, const std::string& path, time_t now) {
  std::lock_guard<std::mutex> lock(sweptMutex);
  for (SweptFolder& entry : swept) {
    if (entry.device != folder.st_dev || entry.inode != folder.st_ino || entry.path != path) continue;
    if (now - entry.at < kSweepAgainSeconds) return false;
    entry.at = now;
    return true;
  }
  constexpr size_t kRemembered = 64;
  if (swept.size() >= kRemembered) swept.erase(swept.begin());
  swept.push_back({folder.st_dev, folder.st_ino, path, now});
  return true;
}

// Removes this user's temporaries of our pattern older than a day.
void SweepStaleTemporaries(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  const time_t now = time(nullptr);
  bool due = false;
  try {
    due = fstat(fd, &info) == 0 && DueForSweep(info, folder, now);
  } catch (const std::bad_alloc&) {  // nothing throws out of the layer; the sweep waits for another write
  }
  DIR* directory = due ? fdopendir(fd) : nullptr;
  if (!directory) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(directory)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat file;
    if (fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) ||
        file.st_uid != geteuid() || now - file.st_mtime < kStaleSeconds)
      continue;
    unlinkat(fd, entry->d_name, 0);
  }
  closedir(directory);  // closes fd
}

std::atomic<uint64_t> temporaryCounter{0};

// A new file of a temporary name in `folder`, opened for writing: its
// descriptor and name, or -1 with errno set.
int CreateTemporary(const std::string& folder, std::string& name) {
  SweepStaleTemporaries(folder);
  const std::string start = (folder == "/" ? "" : folder) + "/";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // snprintf, not std::to_string: its digit table is a unique symbol that
    // would become an export of this library.
    char own[64];
    std::snprintf(own, sizeof own, "%s%ld-%llu%s", kTemporaryPrefix, static_cast<long>(getpid()),
                  static_cast<unsigned long long>(temporaryCounter.fetch_add(1)), kTemporarySuffix);
    name = start + own;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

// Writes everything; false with errno set.
bool WriteAll(int fd, const uint8_t* bytes, uint64_t count) {
  while (count > 0) {
    const ssize_t put = write(fd, bytes, static_cast<size_t>(std::min<uint64_t>(count, kWriteChunk)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    bytes += put;
    count -= static_cast<uint64_t>(put);
  }
  return true;
}

INT Fail(INT result, int error) {
  SetErrorFromErrno(error);
  return result;
}

// A device or FIFO: written where it is, never created, truncated or removed.
// The open does not wait for a FIFO's reader.
INT WriteInPlace(const std::string& path, const uint8_t* bytes, uint64_t count) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(WHOLE_FILE_NOT_CREATED, errno);
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bool written;
  int error;
  {
    const platform::detail::PipeSignalHeld held;
    written = WriteAll(fd, bytes, count);
    error = errno;
  }
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  return written ? WHOLE_FILE_WRITTEN : Fail(WHOLE_FILE_NOT_WRITTEN, error);
}

// A regular file, or none yet: a temporary beside it, renamed over it.
INT WriteByReplacing(const std::string& path, const struct stat* existing, const uint8_t* bytes, uint64_t count) {
  std::string temporary;
  const int fd = CreateTemporary(FolderOf(path), temporary);
  if (fd < 0) return Fail(WHOLE_FILE_NOT_CREATED, errno);
  int error = 0;
  if (existing) {
    fchmod(fd, existing->st_mode & 07777);
    // Root replacing another user's file gives it back to them.
    if (existing->st_uid != geteuid() || existing->st_gid != getegid())
      (void)!fchown(fd, existing->st_uid, existing->st_gid);
  }
  bool ok = WriteAll(fd, bytes, count);
  if (!ok) error = errno;
  // On the disk before the old file goes; a file system that cannot flush
  // (EINVAL) has nothing more to do.
  if (ok && fsync(fd) != 0 && errno != EINVAL) {
    ok = false;
    error = errno;
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return Fail(WHOLE_FILE_NOT_CREATED, errno);
  }
  if (ok) return WHOLE_FILE_WRITTEN;
  unlink(temporary.c_str());
  return Fail(WHOLE_FILE_NOT_WRITTEN, error);
}

INT WriteWholeFile(LPCWSTR fileName, const uint8_t* bytes, uint64_t count) {
  std::string path;
  if (!ConvertPath(fileName, path)) return WHOLE_FILE_NOT_CREATED;
  if (!bytes && count > 0) {
    lastError = ERROR_INVALID_PARAMETER;
    return WHOLE_FILE_NOT_WRITTEN;
  }
  // Through a symbolic link the file it names is replaced, as a write through
  // the link would do; the link stays. A dangling link is replaced itself.
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* linked = realpath(path.c_str(), nullptr)) {
      path = linked;
      std::free(linked);
    }
  }
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return Fail(WHOLE_FILE_NOT_CREATED, errno);
    return WriteByReplacing(path, nullptr, bytes, count);
  }
  if (S_ISDIR(info.st_mode)) return Fail(WHOLE_FILE_NOT_CREATED, EISDIR);
  if (!S_ISREG(info.st_mode)) return WriteInPlace(path, bytes, count);
  // A file nobody may write is kept, though its folder would let it be replaced.
  if ((info.st_mode & 0222) == 0) return Fail(WHOLE_FILE_NOT_CREATED, EACCES);
  return WriteByReplacing(path, &info, bytes, count);
}

}  // namespace

PLATFORM_API INT WINAPI WriteWholeFileW(LPCWSTR fileName, LPCVOID bytes, ULONGLONG byteCount) {
  try {
    return WriteWholeFile(fileName, static_cast<const uint8_t*>(bytes), byteCount);
  } catch (const std::bad_alloc&) {
    lastError = ERROR_NOT_ENOUGH_MEMORY;
    return WHOLE_FILE_NOT_CREATED;
  }
}

namespace platform {

WideString CreateTemporaryBeside(LPCWSTR fileName) {
  try {
    std::string path, temporary;
    if (!ConvertPath(fileName, path)) return {};
    const int fd = CreateTemporary(FolderOf(path), temporary);
    if (fd < 0) {
      SetErrorFromErrno(errno);
      return {};
    }
    close(fd);
    try {
      return Utf8ToUtf16(temporary);
    } catch (const std::bad_alloc&) {
      unlink(temporary.c_str());  // nobody could name it to remove it
      throw;
    }
  } catch (const std::bad_alloc&) {
    lastError = ERROR_NOT_ENOUGH_MEMORY;
    return {};
  }
}

}  // namespace platform
