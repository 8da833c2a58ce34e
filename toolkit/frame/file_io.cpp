#include "frame/file_io.h"

#include <string>

#include "kernel/files.h"
#include "kernel/memory.h"

namespace {

// A name in the target's folder, so that the final rename stays in one file
// system. It is short of its own: the target's name may already be as long as
// the file system allows.
std::u16string TemporaryNameFor(const char16_t* fileName, unsigned attempt) {
  std::u16string name = fileName;
  size_t separator = name.find_last_of(u"\\/");
  name.erase(separator == std::u16string::npos ? 0 : separator + 1);
  std::string own = ".kestrin-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt) + ".tmp";
  for (char c : own) name += static_cast<char16_t>(c);
  return name;
}

}  // namespace

KESTRIN_API int64_t LoadWebPImageBin(const char16_t* fileName, uint8_t** bytesOut) {
  HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size;
  // A count cut to 32 bits would read a wrong part of the file: refuse 4 GiB and more.
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > 0xFFFFFFFFll) {
    CloseHandle(file);
    return -2;
  }
  DWORD count = static_cast<DWORD>(size.QuadPart);
  if (count == 0) {
    CloseHandle(file);
    return -3;
  }
  auto* buffer = static_cast<uint8_t*>(LocalAlloc(LMEM_ZEROINIT, count));
  if (bytesOut) *bytesOut = buffer;
  if (!buffer) {
    CloseHandle(file);
    return -4;
  }
  DWORD read = 0;
  if (!ReadFile(file, buffer, count, &read, nullptr) || read != count) {
    CloseHandle(file);
    LocalFree(buffer);
    if (bytesOut) *bytesOut = nullptr;
    return -5;
  }
  CloseHandle(file);
  if (!bytesOut) {
    LocalFree(buffer);  // nowhere to hand the bytes; keep nothing
  }
  return count;
}

int64_t FileBytes::Load(const char16_t* fileName) {
  Release();
  if (!fileName) return -1;
  size = LoadWebPImageBin(fileName, &bytes);
  if (size <= 0) bytes = nullptr;
  return size;
}

void FileBytes::Release() {
  if (bytes) LocalFree(bytes);
  bytes = nullptr;
}

int32_t FileExists(const char16_t* fileName) {
  WIN32_FIND_DATAW data = {};
  HANDLE find = FindFirstFileW(fileName, &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  FindClose(find);
  return -1;
}

int64_t QueryFileSize(const char16_t* fileName) {
  HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size;
  int64_t result = GetFileSizeEx(file, &size) ? size.QuadPart : -2;
  CloseHandle(file);
  return result;
}

int32_t WriteBytesToFile(const char16_t* fileName, uint32_t byteCount, const void* bytes) {
  if (!fileName) return -1;
  // Through a symbolic link the linked file is the one replaced, as a write
  // through the link would do; the link itself stays.
  std::u16string linked;
  if (platform::LinkedFileName(fileName, linked)) fileName = linked.c_str();
  // A read-only or directory target cannot be opened for writing.
  DWORD attributes = GetFileAttributesW(fileName);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    return -1;
  // A device or pipe is written to in place: it has no content to keep, and
  // putting a file in its stead (think of /dev/null) would change the system.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE)) {
    HANDLE device = CreateFileW(fileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return -1;
    DWORD written = 0;
    BOOL writeOk = WriteFile(device, bytes, byteCount, &written, nullptr);
    CloseHandle(device);
    return !writeOk ? -2 : written != byteCount ? -3 : 1;
  }
  std::u16string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryNameFor(fileName, attempt);
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return -1;

  DWORD written = 0;
  BOOL writeOk = WriteFile(file, bytes, byteCount, &written, nullptr);
  // The bytes must be on disk before the old file is replaced by them.
  BOOL flushOk = writeOk && written == byteCount && FlushFileBuffers(file);
  CloseHandle(file);
  int32_t result = !writeOk ? -2 : written != byteCount ? -3 : !flushOk ? -2 : 1;
  if (result == 1) {
    // An existing file keeps its permission bits.
    if (attributes != INVALID_FILE_ATTRIBUTES) CopyFilePermissionsW(fileName, temporary.c_str());
    if (!MoveFileExW(temporary.c_str(), fileName, MOVEFILE_REPLACE_EXISTING)) result = -1;
  }
  if (result != 1) DeleteFileW(temporary.c_str());
  return result;
}
