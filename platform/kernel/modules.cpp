#include "kernel/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/clock.h"
#include "kernel/files.h"
#include "kernel/handles.h"
#include "kernel/utf16.h"

namespace {

// The pseudo module that stands for kernel32.dll: the entries this layer serves by name.
char kernelModule;

struct NamedEntry {
  const char* name;
  FARPROC entry;
};

const NamedEntry kKernelEntries[] = {
    // void(*)() is the generic function pointer type that casts without warnings.
    {"GetTickCount64", reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&GetTickCount64))},
    {"GetTickCount", reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&GetTickCount))},
};

bool EqualsIgnoreCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The absolute path of the file mapped at `address`, as the kernel names it
// (symbolic links resolved); empty when no file is mapped there.
std::string MappedFileAt(const void* address) {
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return {};
  const auto wanted = reinterpret_cast<uintptr_t>(address);
  std::string found;
  char line[PATH_MAX + 128];
  while (found.empty() && std::fgets(line, sizeof line, maps)) {
    unsigned long start = 0, end = 0;
    int pathAt = 0;
    if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &pathAt) < 2 || pathAt == 0) continue;
    if (wanted < start || wanted >= end || line[pathAt] != '/') continue;
    found = line + pathAt;
    while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
    // A file replaced or removed since it was loaded names nothing to load from.
    if (found.size() > 10 && found.compare(found.size() - 10, 10, " (deleted)") == 0) found.clear();
  }
  std::fclose(maps);
  return found;
}

}  // namespace

PLATFORM_API BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (module) *module = nullptr;
  constexpr DWORD kKnown = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!module || !moduleName || !(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) || (flags & ~kKnown)) {
    platform::detail::lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  Dl_info info;
  link_map* map = nullptr;
  if (!dladdr1(moduleName, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
    platform::detail::lastError = ERROR_FILE_NOT_FOUND;
    return FALSE;
  }
  // glibc's handles are the modules' link maps. A counted handle is a dlopen
  // of the module's own file, which finds the loaded module.
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && map->l_name && map->l_name[0]) {
    void* counted = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
    if (counted != map) {
      if (counted) dlclose(counted);
      platform::detail::lastError = ERROR_FILE_NOT_FOUND;
      return FALSE;
    }
  }
  *module = map;
  return TRUE;
}

PLATFORM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
  std::string name;
  if (!moduleName) return dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
  if (!platform::Utf16ToUtf8(moduleName, name)) return nullptr;
  if (EqualsIgnoreCase(name, "kernel32.dll") || EqualsIgnoreCase(name, "kernel32")) return &kernelModule;
  platform::detail::lastError = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (!fileName || !*fileName) return nullptr;
  std::string path = fileName;
  for (char& c : path)
    if (c == '\\') c = '/';
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) platform::detail::lastError = ERROR_FILE_NOT_FOUND;
  return module;
}

PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE module) {
  if (!module || module == &kernelModule) return module ? TRUE : FALSE;
  return dlclose(module) == 0 ? TRUE : FALSE;
}

PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!module || !procName) return nullptr;
  if (module == &kernelModule) {
    for (const NamedEntry& e : kKernelEntries)
      if (std::strcmp(e.name, procName) == 0) return e.entry;
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(dlsym(module, procName));
}

PLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::string path;
  link_map* map = nullptr;
  if (module) {
    if (module == &kernelModule || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return 0;
    path = map->l_name;
    // A module loaded by a relative name (through a relative search folder)
    // keeps that name, which later means another file once the current
    // folder changes: the file mapped for its dynamic section is the one.
    if (!path.empty() && path.front() != '/') {
      path = MappedFileAt(map->l_ld);
      if (path.empty()) return 0;
    }
  }
  // The program itself has an empty name in the link map.
  if (path.empty()) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return 0;
    path.assign(buffer, static_cast<size_t>(n));
  }
  if (!fileName || size == 0) return 0;
  if (path.size() < size) {
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  }
  // As the platform does: cut to size - 1 characters, terminated, and the
  // result is the buffer size so that callers can tell the name was cut.
  std::memcpy(fileName, path.data(), size - 1);
  fileName[size - 1] = '\0';
  platform::detail::lastError = ERROR_INSUFFICIENT_BUFFER;
  return size;
}
