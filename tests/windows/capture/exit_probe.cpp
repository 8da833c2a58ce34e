// A DLL with the capture library's code, over the test's Runtime, for the
// end-of-process check (process_end_test.cpp): it starts a capture and a
// reader that is always inside GetCapturedFrame's wait, and leaves both
// running for the process to end over them.
#include <windows.h>

#include <thread>
#include <vector>

#include "fake_runtime.h"
#include "scrivel.h"

extern "C" __declspec(dllexport) int StartCaptureWithAReaderInside() {
  fake_winrt::Reset();
  scrivel::winrt::ReplaceEntryPoints(&fake_winrt::EntryPoints());
  int width = 0, height = 0;
  if (InitCapture(reinterpret_cast<void*>(0x10010), &width, &height) != 1) return 0;
  std::thread([] {
    std::vector<uint8_t> frame(64 * 48 * 4);
    for (;;) GetCapturedFrame(frame.data(), static_cast<int>(frame.size()));
  }).detach();
  return 1;
}
