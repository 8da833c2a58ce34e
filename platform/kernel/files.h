// Files on UTF-16 paths, and the console's standard handles.
#pragma once

#include "win_types.h"

#ifdef __cplusplus
#include <string>
#endif

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NO_MORE_FILES 18u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_WRITE_FAULT 29u
#define ERROR_HANDLE_DISK_FULL 39u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_NEGATIVE_SEEK 131u
#define ERROR_NO_DATA 232u
#define ERROR_PIPE_NOT_CONNECTED 233u
#define ERROR_NO_UNICODE_TRANSLATION 1113u

typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES;
typedef struct _OVERLAPPED OVERLAPPED;

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW;
PLATFORM_STATIC_ASSERT(sizeof(WIN32_FIND_DATAW) == 592, "WIN32_FIND_DATAW layout");

// Share modes are accepted and not enforced: POSIX has no mandatory sharing.
PLATFORM_API HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode,
                                       SECURITY_ATTRIBUTES* security, DWORD disposition,
                                       DWORD flagsAndAttributes, HANDLE templateFile);
// Reads or writes until the count is reached, end of file, or an error.
PLATFORM_API BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                                  OVERLAPPED* overlapped);
PLATFORM_API BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                                   OVERLAPPED* overlapped);
PLATFORM_API BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
// Moves the file's position by `distance` from FILE_BEGIN, FILE_CURRENT or
// FILE_END; the new position, when asked for, in *newPosition. A position
// before the start fails (ERROR_NEGATIVE_SEEK).
PLATFORM_API BOOL WINAPI SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                                          DWORD moveMethod);
PLATFORM_API BOOL WINAPI FlushFileBuffers(HANDLE file);
PLATFORM_API BOOL WINAPI CloseHandle(HANDLE object);
PLATFORM_API BOOL WINAPI DeleteFileW(LPCWSTR fileName);
// With MOVEFILE_REPLACE_EXISTING the target is replaced in one step (rename).
PLATFORM_API BOOL WINAPI MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags);
// Devices, FIFOs and sockets are FILE_ATTRIBUTE_DEVICE.
PLATFORM_API DWORD WINAPI GetFileAttributesW(LPCWSTR fileName);

// '*' and '?' wildcards in the last path component; directories match too.
PLATFORM_API HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData);
PLATFORM_API BOOL WINAPI FindNextFileW(HANDLE find, WIN32_FIND_DATAW* findData);
PLATFORM_API BOOL WINAPI FindClose(HANDLE find);

PLATFORM_API HANDLE WINAPI GetStdHandle(DWORD stdHandle);
PLATFORM_API DWORD WINAPI GetLastError(void);
PLATFORM_API void WINAPI SetLastError(DWORD error);
PLATFORM_API DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
PLATFORM_API DWORD WINAPI GetCurrentProcessId(void);

#ifdef __cplusplus
namespace platform {
// The POSIX descriptor behind a file handle, or -1.
PLATFORM_CXX_API int HandleToFd(HANDLE file);
}  // namespace platform
#endif
