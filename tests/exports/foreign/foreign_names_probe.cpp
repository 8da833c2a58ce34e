// A program of another project: it links the foreign library (so its
// CreateThread and Sleep come first in the process), then loads the toolkit
// as a script does, plays an animation and records the screen through it,
// and uses the foreign calls before and beside it. Both must keep their own.
//
//   foreign_names_probe TOOLKIT ANIMATION WINDOW-ID OUTPUT
// Prints "both work" and exits 0, or names what went wrong and exits 1.
#include <dlfcn.h>
#include <unistd.h>
#include <webp/encode.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The foreign library's own declarations (none of our headers here).
extern "C" {
void* CreateThread(void* security, size_t stackSize, uint32_t (*start)(void*), void* parameter, uint32_t flags,
                   uint32_t* threadId);
void Sleep(uint32_t milliseconds);
int ForeignJoin(void* handle);
int ForeignThreadsStarted(void);
unsigned ForeignSleptMs(void);
}

namespace {

using Callback = int32_t (*)(int32_t, int32_t);
using Play = void*(const char16_t*, void*, int32_t, int32_t, Callback);
using Stop = int32_t(void*);
using Record = int32_t(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t, const char16_t*, uint8_t, int32_t,
                       WebPConfig*, Callback);

std::atomic<int> framesShown{0};
std::atomic<bool> foreignThreadRan{false};

int32_t CountFrame(int32_t, int32_t) {
  ++framesShown;
  return 1;
}

uint32_t MarkRan(void*) {
  foreignThreadRan = true;
  return 0;
}

int Fail(const std::string& what) {
  std::printf("%s\n", what.c_str());
  return 1;
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The foreign calls do what that library defines: a thread of its own, a Sleep that records.
bool ForeignCallsWork(int threads, unsigned slept) {
  foreignThreadRan = false;
  void* thread = CreateThread(nullptr, 0, &MarkRan, nullptr, 0, nullptr);
  if (!thread || !ForeignJoin(thread) || !foreignThreadRan) return false;
  Sleep(7);
  return ForeignThreadsStarted() == threads + 1 && ForeignSleptMs() == slept + 7;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  if (!ForeignCallsWork(0, 0)) return Fail("the foreign library's calls failed before the toolkit was loaded");

  void* toolkit = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!toolkit) return Fail(std::string("dlopen: ") + dlerror());
  auto* play = reinterpret_cast<Play*>(dlsym(toolkit, "WebP_PlayAnimFile"));
  auto* stop = reinterpret_cast<Stop*>(dlsym(toolkit, "WebP_StopAnimFile"));
  auto* record = reinterpret_cast<Record*>(dlsym(toolkit, "WebP_CreateWebPCreateAnimFromScreenCapture"));
  if (!play || !stop || !record) return Fail("an export is missing");

  // The player's thread is the toolkit's own: a handle of its kernel layer
  // whose thread calls back, frame after frame.
  const std::u16string animation = Wide(argv[2]);
  void* window = reinterpret_cast<void*>(static_cast<uintptr_t>(std::strtoull(argv[3], nullptr, 10)));
  void* handle = play(animation.c_str(), window, 0, 0, &CountFrame);
  if (!handle) return Fail("the playback did not start");
  for (int waited = 0; framesShown < 3 && waited < 30000; waited += 10) usleep(10 * 1000);
  const int shown = framesShown;
  if (stop(handle) != 1) return Fail("the playback did not stop");
  if (shown < 3) return Fail("the playback showed " + std::to_string(shown) + " frames");

  // The recorder paces its frames with the toolkit's Sleep.
  WebPConfig config;
  if (!WebPConfigInit(&config)) return Fail("no encoder configuration");
  const std::u16string output = Wide(argv[4]);
  const int32_t recorded = record(0, 0, 16, 16, 1, 10, output.c_str(), 0, 0, &config, nullptr);
  if (recorded != 1) return Fail("the recorder returned " + std::to_string(recorded));

  if (ForeignThreadsStarted() != 1 || ForeignSleptMs() != 7)
    return Fail("the toolkit called the foreign library: " + std::to_string(ForeignThreadsStarted()) +
                " threads started, " + std::to_string(ForeignSleptMs()) + " ms slept");
  if (!ForeignCallsWork(1, 7)) return Fail("the foreign library's calls failed beside the toolkit");
  std::printf("both work\n");
  return 0;
}
