// The demo program. Until the recorder is built it runs module start-up and
// reports the versions it carries.
#include <cstdio>

#include <webp/decode.h>

#include "frame/module_state.h"
#include "kestrin_frame.h"

int main() {
  using namespace kestrin;
  ModuleStartup();
  int v = WebPGetDecoderVersion();
  std::printf("%s: toolkit %s, libwebp %d.%d.%d, kernel %u.%u.%u\n", LibraryFileName, Web_DLL_Version2(),
              (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, OsVersionRecord.dwMajorVersion,
              OsVersionRecord.dwMinorVersion, OsVersionRecord.dwBuildNumber);
  return 0;
}
