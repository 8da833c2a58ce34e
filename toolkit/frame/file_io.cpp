#include "frame/file_io.h"
#include "kernel/wide_string.h"

#include <string>

#include "frame/result_code.h"
#include "kernel/files.h"
#include "kernel/memory.h"

namespace kestrin {
namespace {

// LoadWebPImageBin's failures (a positive result is the byte count).
enum class LoadResult : int64_t { CannotOpen = -1, SizeUnreadable = -2, Empty = -3, NoMemory = -4, ReadFailed = -5 };

// FileExists' answers, as the toolkit's yes/no tests give them.
enum class Exists : int32_t { Yes = -1, No = 0 };

// A name in the target's folder, so that the final rename stays in one file
// system. It is short of its own: the target's name may already be as long as
// the file system allows.
WideString TemporaryNameFor(const WCHAR* fileName, unsigned attempt) {
  WideString name = fileName;
  size_t separator = name.find_last_of(WIDE_TEXT("\\/"));
  name.erase(separator == WideString::npos ? 0 : separator + 1);
  std::string own = ".kestrin-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt) + ".tmp";
  for (char c : own) name += static_cast<WCHAR>(c);
  return name;
}

}  // namespace
}  // namespace kestrin

using kestrin::Code;
using kestrin::LoadResult;

KESTRIN_API int64_t LoadWebPImageBin(const WCHAR* fileName, uint8_t** bytesOut) {
  HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Code(LoadResult::CannotOpen);
  LARGE_INTEGER size;
  // A count cut to 32 bits would read a wrong part of the file: refuse 4 GiB and more.
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > 0xFFFFFFFFll) {
    CloseHandle(file);
    return Code(LoadResult::SizeUnreadable);
  }
  DWORD count = static_cast<DWORD>(size.QuadPart);
  if (count == 0) {
    CloseHandle(file);
    return Code(LoadResult::Empty);
  }
  auto* buffer = static_cast<uint8_t*>(LocalAlloc(LMEM_ZEROINIT, count));
  if (bytesOut) *bytesOut = buffer;
  if (!buffer) {
    CloseHandle(file);
    return Code(LoadResult::NoMemory);
  }
  DWORD read = 0;
  if (!ReadFile(file, buffer, count, &read, nullptr) || read != count) {
    CloseHandle(file);
    LocalFree(buffer);
    if (bytesOut) *bytesOut = nullptr;
    return Code(LoadResult::ReadFailed);
  }
  CloseHandle(file);
  if (!bytesOut) {
    LocalFree(buffer);  // nowhere to hand the bytes; keep nothing
  }
  return count;
}

namespace kestrin {

int64_t FileBytes::Load(const WCHAR* fileName) {
  Release();
  if (!fileName) return Code(LoadResult::CannotOpen);
  size = LoadWebPImageBin(fileName, &bytes);
  if (size <= 0) bytes = nullptr;
  return size;
}

void FileBytes::Release() {
  if (bytes) LocalFree(bytes);
  bytes = nullptr;
}

int32_t FileExists(const WCHAR* fileName) {
  WIN32_FIND_DATAW data = {};
  HANDLE find = FindFirstFileW(fileName, &data);
  if (find == INVALID_HANDLE_VALUE) return Code(Exists::No);
  FindClose(find);
  return Code(Exists::Yes);
}

int64_t QueryFileSize(const WCHAR* fileName) {
  HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Code(FileSizeResult::CannotOpen);
  LARGE_INTEGER size;
  int64_t result = GetFileSizeEx(file, &size) ? size.QuadPart : Code(FileSizeResult::SizeUnreadable);
  CloseHandle(file);
  return result;
}

namespace {

// The outcome of a write call that ran.
WriteResult WriteOutcome(BOOL writeOk, DWORD written, uint32_t byteCount) {
  if (!writeOk) return WriteResult::WriteFailed;
  return written != byteCount ? WriteResult::ShortWrite : WriteResult::Written;
}

WriteResult WriteWholeFile(const WCHAR* fileName, uint32_t byteCount, const void* bytes) {
  if (!fileName) return WriteResult::CannotCreate;
  // Through a symbolic link the linked file is the one replaced, as a write
  // through the link would do; the link itself stays.
  WideString linked;
  if (platform::LinkedFileName(fileName, linked)) fileName = linked.c_str();
  // A read-only or directory target cannot be opened for writing.
  DWORD attributes = GetFileAttributesW(fileName);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    return WriteResult::CannotCreate;
  // A device or pipe is written to in place: it has no content to keep, and
  // putting a file in its stead (think of /dev/null) would change the system.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE)) {
    HANDLE device = CreateFileW(fileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return WriteResult::CannotCreate;
    DWORD written = 0;
    BOOL writeOk = WriteFile(device, bytes, byteCount, &written, nullptr);
    CloseHandle(device);
    return WriteOutcome(writeOk, written, byteCount);
  }
  WideString temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryNameFor(fileName, attempt);
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return WriteResult::CannotCreate;

  DWORD written = 0;
  BOOL writeOk = WriteFile(file, bytes, byteCount, &written, nullptr);
  WriteResult result = WriteOutcome(writeOk, written, byteCount);
  // The bytes must be on disk before the old file is replaced by them.
  if (result == WriteResult::Written && !FlushFileBuffers(file)) result = WriteResult::WriteFailed;
  CloseHandle(file);
  if (result == WriteResult::Written) {
    // An existing file keeps its permission bits.
    if (attributes != INVALID_FILE_ATTRIBUTES) CopyFilePermissionsW(fileName, temporary.c_str());
    if (!MoveFileExW(temporary.c_str(), fileName, MOVEFILE_REPLACE_EXISTING)) result = WriteResult::CannotCreate;
  }
  if (result != WriteResult::Written) DeleteFileW(temporary.c_str());
  return result;
}

}  // namespace

int32_t WriteBytesToFile(const WCHAR* fileName, uint32_t byteCount, const void* bytes) {
  return Code(WriteWholeFile(fileName, byteCount, bytes));
}

}  // namespace kestrin
