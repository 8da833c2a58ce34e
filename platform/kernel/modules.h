// Dynamic libraries and module names.
#pragma once

#include "kernel/win_types.h"

// "kernel32.dll" (any case) names this layer itself; other names are not loaded.
PLATFORM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE module);
PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
// Null module: the running program. Result: characters copied, without the null;
// a name cut to fit gives `size` (ERROR_INSUFFICIENT_BUFFER).
PLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
