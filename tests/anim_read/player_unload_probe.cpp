// A program that links nothing of ours: it loads the toolkit, starts a
// playback into a window, unloads the toolkit while it plays, and lives on a
// while: a playback thread left running would run code that is gone.
//
//   player_unload_probe TOOLKIT ANIMATION WINDOW-ID
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
using Play = void*(const char16_t*, void*, int32_t, int32_t, int32_t (*)(int32_t, int32_t));
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  void* toolkit = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!toolkit) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 3;
  }
  auto* play = reinterpret_cast<Play*>(dlsym(toolkit, "WebP_PlayAnimFile"));
  if (!play) return 4;
  const std::string path = argv[2];
  const std::u16string name(path.begin(), path.end());  // the tests' paths are ASCII
  void* window = reinterpret_cast<void*>(static_cast<uintptr_t>(std::strtoull(argv[3], nullptr, 10)));
  if (!play(name.c_str(), window, 0, 0, nullptr)) return 5;
  usleep(100 * 1000);
  if (dlclose(toolkit) != 0) return 6;
  usleep(500 * 1000);
  return 0;
}
