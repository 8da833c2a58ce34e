// The operating-system version record.
#pragma once

#include "win_types.h"

typedef struct _OSVERSIONINFOW {
  ULONG dwOSVersionInfoSize;
  ULONG dwMajorVersion;
  ULONG dwMinorVersion;
  ULONG dwBuildNumber;
  ULONG dwPlatformId;
  WCHAR szCSDVersion[128];
} RTL_OSVERSIONINFOW, *PRTL_OSVERSIONINFOW;
PLATFORM_STATIC_ASSERT(sizeof(RTL_OSVERSIONINFOW) == 276, "RTL_OSVERSIONINFOW layout");

#define VER_PLATFORM_LINUX 0x4C4E5800u  // 'LNX\0': not one of the platform's ids

// The running kernel: major.minor.patch of its release as major, minor, build;
// the whole release text in szCSDVersion. Fails when the size field is not 276.
PLATFORM_API NTSTATUS WINAPI RtlGetVersion(PRTL_OSVERSIONINFOW info);
