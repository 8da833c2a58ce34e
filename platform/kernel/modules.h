// Dynamic libraries and module names.
#pragma once

#include "win_types.h"

// How the platform names its dynamic libraries and separates the folders of
// the module paths GetModuleFileNameA gives.
#if defined(_WIN32)
#define PLATFORM_LIBRARY_SUFFIX ".dll"
#define PLATFORM_PATH_SEPARATOR '\\'
#else
#define PLATFORM_LIBRARY_SUFFIX ".so"
#define PLATFORM_PATH_SEPARATOR '/'
#endif

// "kernel32.dll" (any case) names this layer itself; other names are not loaded.
PLATFORM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE module);
PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4u
// With FROM_ADDRESS, `moduleName` is an address inside a loaded module (a
// function or variable of it): that module's handle. Without
// UNCHANGED_REFCOUNT the module stays loaded until FreeLibrary of the handle.
// Other uses are not supported (FALSE, ERROR_INVALID_PARAMETER).
PLATFORM_API BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
// Null module: the running program. The name is the file's absolute path,
// whatever path the module was loaded by. Result: characters copied, without the null;
// a name cut to fit gives `size` (ERROR_INSUFFICIENT_BUFFER).
PLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
