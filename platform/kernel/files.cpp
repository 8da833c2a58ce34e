/*
 * Carries the Windows file calls out on POSIX descriptors, together with the standard handles, the
 * last error and the working directory. CreateFileW converts the UTF-16 path, opens it, wraps the
 * descriptor in a FileObject and enters that in the handle table. Later calls look the handle up
 * there and hold a shared reference while they use the descriptor; CloseHandle takes the entry
 * out, and the descriptor closes with the last reference. Failures are left in the per-thread
 * lastError, which a successful call need not reset, so read it only after a call has reported
 * failure.
 */
#include "kernel/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kernel/handles.h"
#include "kernel/utf16.h"

namespace platform::detail {

thread_local DWORD lastError = ERROR_SUCCESS;

// Takes the errno value as an argument, so callers pass it on before another call can overwrite
// it. Values not listed, such as EIO, become ERROR_WRITE_FAULT whichever call failed.
void SetErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: lastError = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: lastError = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EISDIR: lastError = ERROR_ACCESS_DENIED; break;
    case EEXIST: lastError = ERROR_FILE_EXISTS; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: lastError = ERROR_DISK_FULL; break;
    case ENOMEM: lastError = ERROR_NOT_ENOUGH_MEMORY; break;
    case ENAMETOOLONG: lastError = ERROR_INVALID_NAME; break;
    case EBADF: lastError = ERROR_INVALID_HANDLE; break;
    case EPIPE: lastError = ERROR_NO_DATA; break;
    case EROFS: lastError = ERROR_WRITE_PROTECT; break;
    case ENXIO: lastError = ERROR_PIPE_NOT_CONNECTED; break;  // a FIFO or socket with nobody at the other end
    default: lastError = ERROR_WRITE_FAULT; break;
  }
}

// Blocks SIGPIPE before asking what is pending, so that none can be delivered to this thread
// between the two steps. A SIGPIPE already pending here belongs to someone else, and wasPending_
// tells the destructor to leave it.
PipeSignalHeld::PipeSignalHeld() {
  sigemptyset(&pipeSignal_);
  sigaddset(&pipeSignal_, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
  sigset_t pending;
  wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
}

// The signal must be taken back before the old mask returns: unblocking with it still pending
// would deliver it and could end the process. The zero timeout keeps sigtimedwait from waiting if
// the signal has gone meanwhile.
PipeSignalHeld::~PipeSignalHeld() {
  sigset_t pending;
  if (!wasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
    const timespec noWait = {0, 0};
    sigtimedwait(&pipeSignal_, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

// The errors differ by cause: a null name gives ERROR_INVALID_PARAMETER, one that does not convert
// ERROR_NO_UNICODE_TRANSLATION, and one that converts to nothing ERROR_PATH_NOT_FOUND.
bool ConvertPath(LPCWSTR name, std::string& path) {
  if (!name || !platform::PathToPosix(name, path)) {
    lastError = name ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER;
    return false;
  }
  if (path.empty()) {
    lastError = ERROR_PATH_NOT_FOUND;
    return false;
  }
  return true;
}

}  // namespace platform::detail

using namespace platform::detail;

namespace {

// Owns one descriptor, unless it is permanent, in which case the descriptor is left open.
struct FileObject final : KernelObject {
  FileObject(int descriptor, bool isPermanent) : KernelObject(HandleKind::File), fd(descriptor) {
    // Set in the body because a base class member cannot stand in this constructor's initialiser
    // list.
    permanent = isPermanent;
  }
  ~FileObject() override { Close(); }
  // 0, or -1 with errno set when the descriptor does not close cleanly.
  int Close() {
    // Clearing fd makes a second Close do nothing. The destructor relies on this after CloseHandle
    // has closed explicitly, since the number may by then belong to another file.
    int result = fd >= 0 && !permanent ? close(fd) : 0;
    fd = -1;
    return result;
  }
  int fd;
};

// FindHandleAs casts without a run-time check; the kind test in the table lookup is what makes the
// cast to FileObject valid.
std::shared_ptr<FileObject> FindFile(HANDLE handle) { return FindHandleAs<FileObject>(handle, HandleKind::File); }

// The kinds CloseHandle closes. Finds end with FindClose, memory blocks with
// GlobalFree.
bool ClosedByCloseHandle(HandleKind kind) {
  switch (kind) {
    case HandleKind::File:
    case HandleKind::Thread: return true;
    case HandleKind::Find:
    case HandleKind::GlobalMemory: return false;
  }
  return false;
}

}  // namespace

namespace platform {
// The descriptor is only lent: the reference is dropped on return, so the number is good only
// while the handle stays open, and the caller must not close it.
int HandleToFd(HANDLE file) {
  std::shared_ptr<FileObject> object = FindFile(file);
  return object ? object->fd : -1;
}
}  // namespace platform

PLATFORM_API HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD access, DWORD, SECURITY_ATTRIBUTES*,
                                       DWORD disposition, DWORD flagsAndAttributes, HANDLE) {
  std::string path;
  if (!ConvertPath(fileName, path)) return INVALID_HANDLE_VALUE;
  // Access with neither bit set falls through to O_RDONLY, as POSIX has no open without an access
  // mode.
  bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
  int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  // O_EXCL makes CREATE_NEW fail with EEXIST when the name is taken, which is reported as
  // ERROR_FILE_EXISTS.
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: lastError = ERROR_INVALID_PARAMETER; return INVALID_HANDLE_VALUE;
  }
  // Counts only when the open creates the file, and the process's umask still takes bits away from
  // it.
  mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // Opening a FIFO blocks until the other end opens; the platform's open never
  // waits, so open without blocking and restore blocking reads and writes after.
  int fd = open(path.c_str(), flags | O_NONBLOCK, mode);
  // Opening a FIFO for writing only, with no reader there, fails here with ENXIO and becomes
  // ERROR_PIPE_NOT_CONNECTED.
  if (fd < 0) {
    SetErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  int statusFlags = fcntl(fd, F_GETFL);
  if (statusFlags != -1) fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
  // Directories open on POSIX; the platform refuses them as files.
  struct stat info;
  // Only a read-only open gets this far with a directory; one for writing has already failed with
  // EISDIR, which maps to the same ERROR_ACCESS_DENIED.
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    lastError = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  std::shared_ptr<FileObject> object = MakeObject<FileObject>(fd, false);
  if (!object) {
    // No object took the descriptor, so it is closed by hand. MakeObject has already set
    // lastError.
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  // From here on the object owns the descriptor, also when no handle can be had.
  HANDLE handle = InsertHandle(std::move(object));
  if (!handle) return INVALID_HANDLE_VALUE;
  lastError = ERROR_SUCCESS;
  return handle;
}

PLATFORM_API BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                                  OVERLAPPED*) {
  // Zeroed first, so that the early failures below report no bytes.
  if (bytesRead) *bytesRead = 0;
  // This reference lasts until the call returns. Without it, a CloseHandle on another thread could
  // close the descriptor mid-read and its number could go to a different file.
  std::shared_ptr<FileObject> object = FindFile(file);
  if (!object) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  if (!buffer && bytesToRead) {
    lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  DWORD total = 0;
  while (total < bytesToRead) {
    ssize_t n = read(object->fd, static_cast<char*>(buffer) + total, bytesToRead - total);
    if (n < 0 && errno == EINTR) continue;
    // Bytes read before the error are already in the buffer, so their count is reported along with
    // FALSE.
    if (n < 0) {
      SetErrorFromErrno(errno);
      if (bytesRead) *bytesRead = total;
      return FALSE;
    }
    // End of file is a success with a short count: asking for 16 bytes with 10 left reads 10, then
    // 0, and returns TRUE with 10.
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (bytesRead) *bytesRead = total;
  return TRUE;
}

PLATFORM_API BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                                   OVERLAPPED*) {
  if (bytesWritten) *bytesWritten = 0;
  std::shared_ptr<FileObject> object = FindFile(file);
  if (!object) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  if (!buffer && bytesToWrite) {
    lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  // Covers the whole loop, so a reader that goes away between two partial writes yields EPIPE,
  // reported as ERROR_NO_DATA, rather than a signal.
  const PipeSignalHeld held;
  DWORD total = 0;
  while (total < bytesToWrite) {
    ssize_t n = write(object->fd, static_cast<const char*>(buffer) + total, bytesToWrite - total);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a full disk; retrying it could loop forever.
    if (n <= 0) {
      SetErrorFromErrno(n < 0 ? errno : ENOSPC);
      if (bytesWritten) *bytesWritten = total;
      return FALSE;
    }
    total += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = total;
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  std::shared_ptr<FileObject> object = FindFile(file);
  struct stat info;
  if (!object) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  if (!size) {
    lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  if (fstat(object->fd, &info) != 0) {
    SetErrorFromErrno(errno);
    return FALSE;
  }
  size->QuadPart = info.st_size;
  return TRUE;
}

PLATFORM_API BOOL WINAPI SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                                          DWORD moveMethod) {
  std::shared_ptr<FileObject> object = FindFile(file);
  if (!object) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  // The SEEK constants are not negative, so -1 can mark an unknown move method.
  const int whence = moveMethod == FILE_BEGIN ? SEEK_SET : moveMethod == FILE_CURRENT ? SEEK_CUR
                     : moveMethod == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  const off_t position = lseek(object->fd, static_cast<off_t>(distance.QuadPart), whence);
  if (position < 0) {
    // With the position at 10, moving by -20 from FILE_CURRENT would land at -10; lseek refuses
    // with EINVAL and the position stays at 10. Moving past the end is allowed and does not itself
    // lengthen the file.
    if (errno == EINVAL) lastError = ERROR_NEGATIVE_SEEK;
    else SetErrorFromErrno(errno);
    return FALSE;
  }
  if (newPosition) newPosition->QuadPart = position;
  return TRUE;
}

PLATFORM_API BOOL WINAPI FlushFileBuffers(HANDLE file) {
  std::shared_ptr<FileObject> object = FindFile(file);
  if (!object) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  if (fsync(object->fd) == 0) return TRUE;
  // Pipes and terminals have nothing to flush.
  if (errno == EINVAL || errno == EROFS) return TRUE;
  SetErrorFromErrno(errno);
  return FALSE;
}

PLATFORM_API BOOL WINAPI CloseHandle(HANDLE handle) {
  // Finding and removing happen under one hold of the table's lock, so when two threads close the
  // same handle, one gets the object and the other ERROR_INVALID_HANDLE.
  std::shared_ptr<KernelObject> object = TakeHandle(handle, &ClosedByCloseHandle);
  if (!object) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  if (object->permanent) return TRUE;
  switch (object->kind) {
    case HandleKind::File: {
      // A call on another thread that still holds the file closes it when it
      // is done; otherwise it closes now and says how that went.
      if (object.use_count() > 1) return TRUE;
      // Closed explicitly because the destructor would drop the result. With the entry gone from
      // the table, no other call can pick up a new reference.
      if (static_cast<FileObject&>(*object).Close() == 0) return TRUE;
      SetErrorFromErrno(errno);
      return FALSE;
    }
    // The thread runs on; its object goes with the last reference to it.
    case HandleKind::Thread: return TRUE;
    // ClosedByCloseHandle refuses these kinds, so they do not arrive here; they are listed to keep
    // the switch complete.
    case HandleKind::Find:
    case HandleKind::GlobalMemory: break;
  }
  lastError = ERROR_INVALID_HANDLE;
  return FALSE;
}

PLATFORM_API BOOL WINAPI DeleteFileW(LPCWSTR fileName) {
  std::string path;
  if (!ConvertPath(fileName, path)) return FALSE;
  if (unlink(path.c_str()) != 0) {
    SetErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
  std::string from, to;
  if (!ConvertPath(existingName, from) || !ConvertPath(newName, to)) return FALSE;
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
    // link() fails when the target exists, then the old name goes.
    if (link(from.c_str(), to.c_str()) != 0) {
      SetErrorFromErrno(errno);
      return FALSE;
    }
    unlink(from.c_str());
    return TRUE;
  }
  // A target on another file system fails with EXDEV, reported as ERROR_WRITE_FAULT; nothing is
  // copied.
  if (rename(from.c_str(), to.c_str()) != 0) {
    SetErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

PLATFORM_API DWORD WINAPI GetFileAttributesW(LPCWSTR fileName) {
  std::string path;
  struct stat info;
  if (!ConvertPath(fileName, path)) return INVALID_FILE_ATTRIBUTES;
  if (stat(path.c_str(), &info) != 0) {
    SetErrorFromErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if (!S_ISREG(info.st_mode)) return FILE_ATTRIBUTE_DEVICE;
  // Read-only means that nobody has a write bit: 0444 & 0222 is 0, while 0644 & 0222 leaves 0200
  // and gives FILE_ATTRIBUTE_NORMAL.
  return (info.st_mode & 0222) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

PLATFORM_API HANDLE WINAPI GetStdHandle(DWORD stdHandle) {
  // Made once, on first use, and never removed from the table.
  static const HANDLE standard[3] = {InsertHandle(MakeObject<FileObject>(0, true)),
                                     InsertHandle(MakeObject<FileObject>(1, true)),
                                     InsertHandle(MakeObject<FileObject>(2, true))};
  HANDLE handle = nullptr;
  switch (stdHandle) {
    case STD_INPUT_HANDLE: handle = standard[0]; break;
    case STD_OUTPUT_HANDLE: handle = standard[1]; break;
    case STD_ERROR_HANDLE: handle = standard[2]; break;
    default: lastError = ERROR_INVALID_PARAMETER; return INVALID_HANDLE_VALUE;
  }
  // A null entry means the table had no memory on first use; the array is not filled again, so
  // that stream keeps failing.
  return handle ? handle : INVALID_HANDLE_VALUE;
}

PLATFORM_API DWORD WINAPI GetLastError(void) { return lastError; }
PLATFORM_API void WINAPI SetLastError(DWORD error) { lastError = error; }

PLATFORM_API DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  char path[PATH_MAX];
  if (!getcwd(path, sizeof path)) {
    SetErrorFromErrno(errno);
    return 0;
  }
  size_t length = std::strlen(path);
  // The result tells the cases apart: for "/tmp", a buffer of 5 is filled and 4 returned, while a
  // buffer of 4, or none, is left alone and 5 returned, the size needed with the terminator.
  if (!buffer || bufferLength <= length) return static_cast<DWORD>(length + 1);
  std::memcpy(buffer, path, length + 1);
  return static_cast<DWORD>(length);
}

PLATFORM_API DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
