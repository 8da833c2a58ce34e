#include <gtest/gtest.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "kernel/clock.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "kernel/modules.h"
#include "kernel/os_version.h"
#include "test_support.h"

namespace {

TEST(KernelMemory, LocalZeroInitAndGlobalLocking) {
  auto* local = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, 4096));
  ASSERT_NE(local, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(local[i], 0);
  EXPECT_EQ(LocalFree(local), nullptr);

  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(GlobalSize(global), 10u);
  void* first = GlobalLock(global);
  void* second = GlobalLock(global);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  std::memcpy(first, "0123456789", 10);
  EXPECT_TRUE(GlobalUnlock(global));   // still locked once
  EXPECT_FALSE(GlobalUnlock(global));  // now unlocked
  EXPECT_EQ(std::memcmp(GlobalLock(global), "0123456789", 10), 0);
  GlobalUnlock(global);
  EXPECT_EQ(GlobalFree(global), nullptr);
}

// A large region is zero-filled and writable from end to end without the
// system holding its size; what VirtualAlloc did not give cannot be freed.
TEST(KernelMemory, VirtualRegionsAreZeroFilledAndReleasedWhole) {
  const SIZE_T bytes = SIZE_T{1} << 32;
  auto* region = static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(region, nullptr);
  for (SIZE_T offset : {SIZE_T{0}, bytes / 2 + 12345, bytes - 1}) {
    EXPECT_EQ(region[offset], 0) << offset;
    region[offset] = 0xA5;
    EXPECT_EQ(region[offset], 0xA5);
  }
  EXPECT_FALSE(VirtualFree(region + 4096, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(region, bytes, MEM_RELEASE));
  EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(region, 0, MEM_RELEASE));  // already gone
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_READWRITE), nullptr);
}

// The memory status says what the machine has and, under an address-space
// limit, how little of it this process may still map.
TEST(KernelMemory, MemoryStatusFollowsTheAddressSpaceLimit) {
  MEMORYSTATUSEX status{};
  EXPECT_FALSE(GlobalMemoryStatusEx(&status));  // no dwLength
  status.dwLength = sizeof status;
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  EXPECT_GT(status.ullTotalPhys, 0u);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_GT(status.ullAvailVirtual, status.ullTotalPhys);  // no limit: the whole user address space
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t room = status.ullTotalVirtual - status.ullAvailVirtual + (rlim_t{64} << 20);
    const rlimit limit{room, room};
    setrlimit(RLIMIT_AS, &limit);
    MEMORYSTATUSEX limited{};
    limited.dwLength = sizeof limited;
    const bool ok = GlobalMemoryStatusEx(&limited) && limited.ullTotalVirtual == room &&
                    limited.ullAvailVirtual <= (uint64_t{64} << 20) && limited.ullAvailVirtual > 0;
    _exit(ok ? 0 : 1);
  }
  int exit = 0;
  ASSERT_EQ(waitpid(child, &exit, 0), child);
  EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
#endif
}

TEST(KernelClock, TicksAndCounterAdvanceWithSleep) {
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_GT(frequency.QuadPart, 0);
  ULONGLONG ticksBefore = GetTickCount64();
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  Sleep(20);
  LARGE_INTEGER interval;
  interval.QuadPart = -10 * 10000;  // 10 ms in 100 ns units, relative
  EXPECT_EQ(NtDelayExecution(FALSE, &interval), 0);
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  double elapsedMs = 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) / static_cast<double>(frequency.QuadPart);
  EXPECT_GE(elapsedMs, 30.0);
  EXPECT_GE(GetTickCount64() - ticksBefore, 29u);
  // Both counts read one clock: the 32-bit one is the low half of the 64-bit
  // one (a millisecond may pass between the two readings).
  DWORD low = static_cast<DWORD>(GetTickCount64());
  EXPECT_LE(GetTickCount() - low, 1u);
}

TEST(KernelModules, Kernel32AnswersForTickCount64Only) {
  HMODULE kernel = GetModuleHandleW(u"KERNEL32.DLL");
  ASSERT_NE(kernel, nullptr);
  auto entry = reinterpret_cast<ULONGLONG (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetTickCount64")));
  ASSERT_NE(entry, nullptr);
  EXPECT_NEAR(static_cast<double>(entry()), static_cast<double>(GetTickCount64()), 5.0);
  EXPECT_EQ(GetProcAddress(kernel, "NoSuchEntry"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"user32.dll"), nullptr);
}

TEST(KernelModules, LoadLibraryResolvesExportsAndNamesTheFile) {
  HMODULE capture = LoadLibraryA(KESTRIN_CAPTURE_PATH);
  ASSERT_NE(capture, nullptr);
  char name[4096];
  DWORD length = GetModuleFileNameA(capture, name, sizeof name);
  ASSERT_GT(length, 0u);
  EXPECT_NE(std::string(name, length).find("Scrivel_x64.so"), std::string::npos);
  EXPECT_TRUE(FreeLibrary(capture));
  EXPECT_EQ(LoadLibraryA("/no/such/library.so"), nullptr);

  // Exports by name, with the platform's backslashes in the path.
  std::string toolkitPath = KESTRIN_TOOLKIT_PATH;
  for (char& c : toolkitPath)
    if (c == '/') c = '\\';
  HMODULE toolkit = LoadLibraryA(toolkitPath.c_str());
  ASSERT_NE(toolkit, nullptr);
  auto version = reinterpret_cast<const char* (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(toolkit, "Web_DLL_Version2")));
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), "0.5.1");
  EXPECT_EQ(GetProcAddress(toolkit, "NoSuchExport"), nullptr);
  EXPECT_TRUE(FreeLibrary(toolkit));

  length = GetModuleFileNameA(nullptr, name, sizeof name);
  ASSERT_GT(length, 0u);
  EXPECT_NE(std::string(name).find("kernel_tests"), std::string::npos);
  // The running program's own module handle names the same file.
  char own[4096];
  EXPECT_EQ(GetModuleFileNameA(GetModuleHandleW(nullptr), own, sizeof own), length);
  EXPECT_STREQ(own, name);
  // Too small a buffer: cut, still terminated, and told apart from a name
  // that just fits by the result equal to the buffer size.
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, 4), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::strlen(name), 3u);
}

std::string RealPath(const char* path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path, nullptr), &free);
  return resolved ? resolved.get() : "";
}

std::string ModuleFileName(HMODULE module) {
  char name[PATH_MAX];
  const DWORD length = GetModuleFileNameA(module, name, sizeof name);
  return length > 0 && length < sizeof name ? std::string(name, length) : "";
}

void InThisProgram() {}

// An address inside a module names that module: a library's export gives its
// handle, the program's own function the program, and the file name is the
// absolute path even when the library was loaded by a relative one.
TEST(KernelModules, ModuleFromAddressNamesItsFileAbsolutely) {
  const std::string library = RealPath(KESTRIN_CAPTURE_PATH);
  ASSERT_FALSE(library.empty());
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(library.substr(0, library.rfind('/')).c_str()), 0);
  HMODULE loaded = LoadLibraryA("./Scrivel_x64.so");
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_NE(loaded, nullptr);
  const void* entry = reinterpret_cast<const void*>(GetProcAddress(loaded, "GetMonitorCount"));
  ASSERT_NE(entry, nullptr);

  HMODULE found = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCWSTR>(entry), &found));
  EXPECT_EQ(found, loaded);
  EXPECT_EQ(ModuleFileName(found), library);

  // Counted: the library stays loaded after the first handle is freed.
  HMODULE counted = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(entry), &counted));
  EXPECT_TRUE(FreeLibrary(loaded));
  void* still = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(still, nullptr);
  if (still) dlclose(still);
  EXPECT_TRUE(FreeLibrary(counted));
  ASSERT_EQ(chdir(before), 0);

  HMODULE program = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&InThisProgram), &program));
  EXPECT_EQ(ModuleFileName(program), RealPath("/proc/self/exe"));

  // By name, or an address in no module: refused.
  SetLastError(0);
  EXPECT_FALSE(GetModuleHandleExW(0, u"Scrivel_x64.so", &found));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(found, nullptr);
  auto heap = std::make_unique<int>(0);
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(heap.get()),
                                  &found));
}

TEST(KernelVersion, RecordsTheRunningKernel) {
  RTL_OSVERSIONINFOW info = {};
  EXPECT_NE(RtlGetVersion(&info), 0);  // size field not set
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_EQ(RtlGetVersion(&info), 0);
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes("/proc/sys/kernel/osrelease");
  ASSERT_FALSE(bytes.empty());
  std::string release(bytes.begin(), bytes.end());
  std::string expected = std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
                         std::to_string(info.dwBuildNumber);
  EXPECT_EQ(release.rfind(expected, 0), 0u) << release;
  EXPECT_EQ(info.szCSDVersion[0], static_cast<char16_t>(release[0]));
}

}  // namespace
