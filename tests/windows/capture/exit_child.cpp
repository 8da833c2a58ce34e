// Loads the exit probe beside it, starts its capture and reader, and ends
// the process over them by returning from main: 0 once the process has ended,
// 1 when the probe could not start.
#include <windows.h>

#include <string>
#include <vector>

int main() {
  std::vector<wchar_t> name(32768);
  std::wstring path(name.data(), GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
  path = path.substr(0, path.find_last_of(L'\\')) + L"\\capture_exit_probe.dll";
  HMODULE probe = LoadLibraryW(path.c_str());
  if (!probe) return 1;
  auto start = reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(probe, "StartCaptureWithAReaderInside")));
  if (!start || start() != 1) return 1;
  Sleep(200);  // the reader is in its wait by then; the check does not depend on it being so sooner
  return 0;
}
