/*
 * Fills the caller's version record from uname, parsing the leading numbers of the release text
 * and storing the text itself as UTF-16.
 */
#include "kernel/os_version.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

#include "kernel/utf16.h"

PLATFORM_API NTSTATUS WINAPI RtlGetVersion(PRTL_OSVERSIONINFOW info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(RTL_OSVERSIONINFOW))
    return static_cast<NTSTATUS>(0xC000000Du);  // STATUS_INVALID_PARAMETER
  utsname name;
  if (uname(&name) != 0) return static_cast<NTSTATUS>(0xC0000001u);  // STATUS_UNSUCCESSFUL
  ULONG parts[3] = {0, 0, 0};
  const char* p = name.release;
  // Stops at the first part without a leading digit and leaves the rest 0: "6.8-rc1" gives 6, 8,
  // 0.
  for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i) {
    char* end = nullptr;
    parts[i] = static_cast<ULONG>(std::strtoul(p, &end, 10));
    p = end;
    if (*p != '.') break;
    ++p;
  }
  info->dwMajorVersion = parts[0];
  info->dwMinorVersion = parts[1];
  info->dwBuildNumber = parts[2];
  info->dwPlatformId = VER_PLATFORM_LINUX;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::u16string release = platform::Utf8ToUtf16(name.release);
  // At most 127 units are copied, so the zeroed array keeps its terminating null.
  size_t n = release.size() < 127 ? release.size() : 127;
  std::memcpy(info->szCSDVersion, release.data(), n * sizeof(char16_t));
  return 0;
}
