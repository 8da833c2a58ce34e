// UTF-16 <-> UTF-8 conversion, the platform's code-page calls for CP_UTF8.
#pragma once

#include "win_types.h"

#ifdef __cplusplus
#include <string>
#endif

#define CP_UTF8 65001u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define MB_ERR_INVALID_CHARS 0x00000008u

// cchWideChar / cbMultiByte of -1 means "null-terminated, count the null".
// Unpaired surrogates (or invalid UTF-8) fail with 0 when the ERR flag is set and
// become U+FFFD otherwise.
PLATFORM_API int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWideChar,
                                            LPSTR multi, int cbMultiByte, LPCSTR defaultChar,
                                            BOOL* usedDefaultChar);
PLATFORM_API int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int cbMultiByte,
                                            LPWSTR wide, int cchWideChar);

#ifdef __cplusplus
namespace platform {

// Strict conversion of a null-terminated UTF-16 text; false on an unpaired surrogate.
PLATFORM_CXX_API bool Utf16ToUtf8(const WCHAR* text, std::string& out);
// Lenient conversion (U+FFFD for unpaired surrogates); for texts shown to people.
PLATFORM_CXX_API std::string Utf16ToUtf8Lenient(const WCHAR* text);
PLATFORM_CXX_API std::basic_string<WCHAR> Utf8ToUtf16(const std::string& text);

// A UTF-16 path as a POSIX path: strict UTF-8, and '\' taken as a separator.
PLATFORM_CXX_API bool PathToPosix(const WCHAR* path, std::string& out);

}  // namespace platform
#endif
