// A process that ends while a capture runs and a reader waits inside the
// library: the system stops the reader before the library's teardown, which
// must not wait for it. (A DLL of the test's with the library's code over its
// Runtime, exit_probe.cpp, loaded by exit_child.cpp.)
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

TEST(ProcessEnd, ACaptureWithAReaderInsideDoesNotHoldTheProcessUp) {
  std::vector<wchar_t> name(32768);
  std::wstring path(name.data(), GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
  std::wstring child = path.substr(0, path.find_last_of(L'\\')) + L"\\capture_exit_child.exe";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessW(child.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      << GetLastError();
  // A loaded machine gets a minute; a process held up waits for ever.
  const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 0;
  if (waited == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the process did not end";
  EXPECT_EQ(code, 0u);
}

}  // namespace
