// The whole-file writer on Windows: CreateFileW(CREATE_NEW), WriteFile,
// FlushFileBuffers, MoveFileExW(MOVEFILE_REPLACE_EXISTING).
#include "kernel/whole_file.h"

#include <atomic>
#include <cwchar>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "kernel/clock.h"
#include "kernel/files.h"

// kernel32, declared here as the layer's own headers declare the rest.
PLATFORM_API DWORD WINAPI GetFileType(HANDLE file);
PLATFORM_API DWORD WINAPI GetFinalPathNameByHandleW(HANDLE file, LPWSTR path, DWORD length, DWORD flags);
PLATFORM_API BOOL WINAPI SetFileAttributesW(LPCWSTR fileName, DWORD attributes);
PLATFORM_API void WINAPI GetSystemTimeAsFileTime(FILETIME* time);

namespace {

constexpr DWORD kFileTypeDisk = 0x0001;          // FILE_TYPE_DISK
constexpr DWORD kReparsePoint = 0x00000400u;     // FILE_ATTRIBUTE_REPARSE_POINT
constexpr DWORD kKeptAttributes = 0x00000026u;   // hidden, system, archive
constexpr ULONGLONG kStaleTicks = 24ull * 60 * 60 * 10000000;  // a day in 100 ns
constexpr ULONGLONG kSweepAgainMs = 60ull * 60 * 1000;
// WriteFile takes a 32-bit count, so larger data goes out in pieces of 1 GiB: 2.5 GiB takes at
// least three calls.
constexpr DWORD kWriteChunk = DWORD{1} << 30;

// Keeps the separator so that a name can be appended directly. A bare file name gives an empty
// prefix, which means the current folder.
WideString FolderPrefixOf(const WideString& path) {
  const size_t separator = path.find_last_of(WIDE_TEXT("\\/"));
  return separator == WideString::npos ? WideString() : path.substr(0, separator + 1);
}

// Through a symbolic link, the file it reaches: that one is replaced.
bool LinkedFileName(const WCHAR* fileName, WideString& finalName) {
  const DWORD attributes = GetFileAttributesW(fileName);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & kReparsePoint) || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // Asks for no access rights, since only the name is wanted. Opening follows the link, so the
  // handle stands for its target.
  HANDLE file = CreateFileW(fileName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<WCHAR> path(MAX_PATH);
  DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
  // On success the length excludes the null; if the buffer is too small it is the size needed. A
  // length that reaches the buffer's size therefore means a second try.
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
  }
  CloseHandle(file);
  if (length == 0 || length >= path.size()) return false;
  finalName.assign(path.data(), length);
  return true;
}

ULONGLONG Ticks(const FILETIME& time) { return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

// Checks the exact form CreateTemporary writes, as the search pattern alone would let other names
// be deleted. ".kestrin-4321-7.tmp" passes; ".kestrin-4321.tmp" lacks the second number and
// ".kestrin--7.tmp" the first.
bool IsTemporaryName(const WCHAR* name) {
  const WCHAR* prefix = WIDE_TEXT(".kestrin-");
  const size_t length = std::wcslen(name), prefixLength = std::wcslen(prefix);
  if (length <= prefixLength + 4 || std::wcsncmp(name, prefix, prefixLength) != 0 ||
      std::wcscmp(name + length - 4, WIDE_TEXT(".tmp")) != 0)
    return false;
  bool digits = false, dash = false;
  for (const WCHAR* c = name + prefixLength; c != name + length - 4; ++c) {
    if (*c == '-' && digits && !dash) {
      dash = true;
      digits = false;
    } else if (*c >= '0' && *c <= '9') {
      digits = true;
    } else {
      return false;
    }
  }
  return dash && digits;
}

// Guards the list below, which holds each folder with the tick count of its last sweep.
std::mutex sweptMutex;
std::vector<std::pair<WideString, ULONGLONG>> swept;

bool DueForSweep(const WideString& folder) {
  const ULONGLONG now = GetTickCount64();
  std::lock_guard<std::mutex> lock(sweptMutex);
  for (auto& entry : swept) {
    if (entry.first != folder) continue;
    if (now - entry.second < kSweepAgainMs) return false;
    // Noted before the sweep begins, so another thread writing to the same folder meanwhile
    // doesn't sweep it as well.
    entry.second = now;
    return true;
  }
  // Keeps the list at 64 folders. One that is dropped is merely swept again sooner.
  if (swept.size() >= 64) swept.erase(swept.begin());
  swept.emplace_back(folder, now);
  return true;
}

// Day-old temporaries of ours in the folder, left by writers that were killed.
void SweepStaleTemporaries(const WideString& folder) {
  if (!DueForSweep(folder)) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder + WIDE_TEXT(".kestrin-*.tmp")).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryName(data.cFileName) &&
        Ticks(now) - Ticks(data.ftLastWriteTime) > kStaleTicks)
      DeleteFileW((folder + data.cFileName).c_str());
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// Tells apart the temporaries of this process's threads; the process id in the name tells apart
// processes.
std::atomic<unsigned long long> temporaryCounter{0};

HANDLE CreateTemporary(const WideString& folder, WideString& name) {
  SweepStaleTemporaries(folder);
  // CREATE_NEW never opens an existing file, so a name left by an earlier process with the same id
  // just moves on to the next number. Any other error ends the loop at once, with the last error
  // kept for the caller.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    WCHAR own[64];
    // The longest name, with a 10-digit process id and a 20-digit counter, takes 44 characters and
    // the null.
    std::swprintf(own, 64, L".kestrin-%lu-%llu.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                  temporaryCounter.fetch_add(1));
    name = folder + own;
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const uint8_t* bytes, ULONGLONG count) {
  while (count > 0) {
    const DWORD chunk = count < kWriteChunk ? static_cast<DWORD>(count) : kWriteChunk;
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr)) return false;
    // A call that succeeds without writing anything would otherwise repeat forever.
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

INT Fail(INT result, DWORD error) {
  SetLastError(error);
  return result;
}

// A device, pipe or console: written where it is, never replaced.
INT WriteInPlace(const WCHAR* fileName, const uint8_t* bytes, ULONGLONG count) {
  HANDLE target = CreateFileW(fileName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) return WHOLE_FILE_NOT_CREATED;
  const bool written = WriteAll(target, bytes, count);
  // Saved before CloseHandle, which may change the last error.
  const DWORD error = GetLastError();
  CloseHandle(target);
  return written ? WHOLE_FILE_WRITTEN : Fail(WHOLE_FILE_NOT_WRITTEN, error);
}

// True when an existing name is something else than a file on a disk.
bool IsNoDiskFile(const WCHAR* fileName) {
  HANDLE probe = CreateFileW(fileName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A name that can't be opened counts as a disk file and takes the path through a temporary.
  if (probe == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(probe) != kFileTypeDisk;
  CloseHandle(probe);
  return device;
}

// Writes a temporary in the target's own folder and moves it over the target, so the old content
// stays in place until the new one is complete. On failure the temporary is deleted and the last
// error tells why.
INT WriteWholeFile(const WCHAR* fileName, const uint8_t* bytes, ULONGLONG count) {
  if (!fileName || !*fileName) return Fail(WHOLE_FILE_NOT_CREATED, ERROR_INVALID_PARAMETER);
  if (!bytes && count > 0) return Fail(WHOLE_FILE_NOT_WRITTEN, ERROR_INVALID_PARAMETER);
  WideString linked;
  // From here on fileName may point into linked, which must live until the function returns.
  if (LinkedFileName(fileName, linked)) fileName = linked.c_str();
  const DWORD attributes = GetFileAttributesW(fileName);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    return Fail(WHOLE_FILE_NOT_CREATED, ERROR_ACCESS_DENIED);
  if (attributes != INVALID_FILE_ATTRIBUTES && IsNoDiskFile(fileName)) return WriteInPlace(fileName, bytes, count);

  WideString temporary;
  HANDLE file = CreateTemporary(FolderPrefixOf(fileName), temporary);
  if (file == INVALID_HANDLE_VALUE) return WHOLE_FILE_NOT_CREATED;
  // Flushed before the move, so that the name doesn't come to stand for data not yet written out.
  bool ok = WriteAll(file, bytes, count) && FlushFileBuffers(file);
  DWORD error = GetLastError();
  // An error from closing counts only if writing went well; otherwise the earlier error is the one
  // reported.
  if (!CloseHandle(file) && ok) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    DeleteFileW(temporary.c_str());
    return Fail(WHOLE_FILE_NOT_WRITTEN, error);
  }
  // A replaced file keeps its hidden, system and archive attributes.
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    const DWORD own = GetFileAttributesW(temporary.c_str());
    if (own != INVALID_FILE_ATTRIBUTES) {
      // With own 0x20 and a replaced file of 0x22 this gives 0x22: hidden is carried over. Failing
      // to set it doesn't fail the write.
      const DWORD kept = (own & ~kKeptAttributes) | (attributes & kKeptAttributes);
      if (kept != own) SetFileAttributesW(temporary.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
    }
  }
  // The error is saved before the temporary is deleted, as DeleteFileW may overwrite it.
  if (!MoveFileExW(temporary.c_str(), fileName, MOVEFILE_REPLACE_EXISTING)) {
    error = GetLastError();
    DeleteFileW(temporary.c_str());
    return Fail(WHOLE_FILE_NOT_CREATED, error);
  }
  return WHOLE_FILE_WRITTEN;
}

}  // namespace

// Keeps allocation failures from crossing the API boundary as exceptions; they come back as a
// result and a last error.
PLATFORM_API INT WINAPI WriteWholeFileW(LPCWSTR fileName, LPCVOID bytes, ULONGLONG byteCount) {
  try {
    return WriteWholeFile(fileName, static_cast<const uint8_t*>(bytes), byteCount);
  } catch (const std::bad_alloc&) {
    return Fail(WHOLE_FILE_NOT_CREATED, ERROR_NOT_ENOUGH_MEMORY);
  }
}

namespace platform {

// Leaves an empty file behind to reserve the name; the caller must replace or delete it. Left
// unwritten for over a day, it can be removed by a later sweep. An empty result means failure,
// with the reason in the last error.
WideString CreateTemporaryBeside(LPCWSTR fileName) {
  try {
    if (!fileName || !*fileName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return {};
    }
    WideString name;
    HANDLE file = CreateTemporary(FolderPrefixOf(fileName), name);
    if (file == INVALID_HANDLE_VALUE) return {};
    CloseHandle(file);
    return name;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return {};
  }
}

}  // namespace platform
