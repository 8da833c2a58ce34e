#include "recording_folder.h"

#include "kernel/files.h"
#include "kernel/modules.h"
#include "kernel/utf16.h"
#include "kernel/wide_string.h"

namespace demo {
namespace {

// Whether a new file can be made in `folder`: a file of this process's own
// is made there and removed again, which asks the file system itself (its
// permissions, a read-only mount) rather than guessing from mode bits.
bool CanWriteIn(const std::string& folder) {
  const WideString probe = platform::Utf8ToUtf16(folder + PLATFORM_PATH_SEPARATOR + ".kestrin_demo_write_test_" +
                                                 std::to_string(GetCurrentProcessId()));
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  DeleteFileW(probe.c_str());
  return true;
}

// Whether `folder` is the one the program was installed into, which belongs
// to the system even for a user who may write there.
bool IsInstalledFolder(const std::string& folder) {
#ifdef KESTRIN_DEMO_INSTALLED_FOLDER
  return folder == KESTRIN_DEMO_INSTALLED_FOLDER;
#else
  (void)folder;
  return false;
#endif
}

}  // namespace

std::string RecordingFolder(const std::string& programFolder) {
  if (!programFolder.empty() && !IsInstalledFolder(programFolder) && CanWriteIn(programFolder))
    return programFolder;
  char current[4096];
  const DWORD length = GetCurrentDirectoryA(sizeof current, current);
  if (length == 0 || length >= sizeof current) return programFolder;
  return std::string(current, length);
}

}  // namespace demo
