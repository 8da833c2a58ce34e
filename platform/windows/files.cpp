// The file helpers of the platform layer that are no system call.
#include "kernel/files.h"

#include <vector>

// kernel32, declared here as the layer's own headers declare the rest.
PLATFORM_API BOOL WINAPI SetFileAttributesW(LPCWSTR fileName, DWORD attributes);
PLATFORM_API DWORD WINAPI GetFinalPathNameByHandleW(HANDLE file, LPWSTR path, DWORD length, DWORD flags);

namespace {
constexpr DWORD kReparsePoint = 0x00000400u;   // FILE_ATTRIBUTE_REPARSE_POINT
constexpr DWORD kKeptAttributes = 0x00000026u;  // hidden, system, archive
}  // namespace

// What a replaced file keeps on Windows: its hidden, system and archive
// attributes (the new file takes its folder's access rights).
PLATFORM_API BOOL WINAPI CopyFilePermissionsW(LPCWSTR fromName, LPCWSTR toName) {
  const DWORD from = GetFileAttributesW(fromName);
  const DWORD to = GetFileAttributesW(toName);
  if (from == INVALID_FILE_ATTRIBUTES || to == INVALID_FILE_ATTRIBUTES) return FALSE;
  const DWORD kept = (to & ~kKeptAttributes) | (from & kKeptAttributes);
  return kept == to || SetFileAttributesW(toName, kept ? kept : FILE_ATTRIBUTE_NORMAL);
}

namespace platform {

bool LinkedFileName(const WCHAR* fileName, std::basic_string<WCHAR>& finalName) {
  const DWORD attributes = fileName ? GetFileAttributesW(fileName) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & kReparsePoint) ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // Opening follows the link; the handle names the file it reaches.
  HANDLE file = CreateFileW(fileName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<WCHAR> path(MAX_PATH);
  DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
  }
  CloseHandle(file);
  if (length == 0 || length >= path.size()) return false;
  finalName.assign(path.data(), length);
  return true;
}

}  // namespace platform
