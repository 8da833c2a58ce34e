#include "frame/file_io.h"

#include "frame/result_code.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "kernel/whole_file.h"

namespace kestrin {
namespace {

// LoadWebPImageBin's failures (a positive result is the byte count).
enum class LoadResult : int64_t { CannotOpen = -1, SizeUnreadable = -2, Empty = -3, NoMemory = -4, ReadFailed = -5 };

// FileExists' answers, as the toolkit's yes/no tests give them.
enum class Exists : int32_t { Yes = -1, No = 0 };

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

int32_t WriteBytesToFile(const WCHAR* fileName, uint32_t byteCount, const void* bytes) {
  switch (WriteWholeFileW(fileName, bytes, byteCount)) {
    case WHOLE_FILE_WRITTEN: return Code(WriteResult::Written);
    case WHOLE_FILE_NOT_CREATED: return Code(WriteResult::CannotCreate);
    default: return Code(WriteResult::WriteFailed);
  }
}

}  // namespace kestrin
