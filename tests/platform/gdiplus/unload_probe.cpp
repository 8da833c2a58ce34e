// A program that links nothing of ours: it loads the toolkit, makes it start
// and end a GDI+ session and hand out a GDI bitmap, unloads it, and then asks
// the leak checker (present in sanitizer builds) whether anything the unloaded
// libraries allocated is left unreachable.
//
// With an animated WebP file after the toolkit's path it checks the session
// the toolkit holds for frames extracted to memory instead: one for any number
// of extractions, the bitmaps usable without a session of the caller's, and
// ended when the toolkit is unloaded.
#include <dlfcn.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {
using ExtractToDisk = int32_t(const char16_t*, const char16_t*, const char*);
using CreateGdip = void*(const uint8_t*, uint64_t, int32_t, uint8_t, int32_t, uint8_t, uint32_t*);
using DeleteGdiObject = int(void*);
constexpr int kNoLeakChecker = 77;  // the test skips: a plain build cannot tell

struct FrameEntry {
  void* bitmap;
  int64_t durationMs;
};
using CountFrames = int64_t(const char16_t*);
using ExtractToMemory = int32_t(const char16_t*, FrameEntry**, int32_t, uint8_t);
using GetWidth = int32_t(void*, uint32_t*);
using Dispose = int32_t(void*);
using Counts = void(uint32_t*, uint32_t*);

// The sessions GDI+ has running.
uint32_t Sessions(Counts* counts) {
  uint32_t sessions = 0, objects = 0;
  counts(&sessions, &objects);
  return sessions;
}

int CheckModuleSession(void* toolkit, const char16_t* animation) {
  auto* count = reinterpret_cast<CountFrames*>(dlsym(toolkit, "WebP_GetAmountOfAnimFrames"));
  auto* extract = reinterpret_cast<ExtractToMemory*>(dlsym(toolkit, "WebP_ExtractAnimFramesToMem"));
  auto* width = reinterpret_cast<GetWidth*>(dlsym(toolkit, "GdipGetImageWidth"));
  auto* dispose = reinterpret_cast<Dispose*>(dlsym(toolkit, "GdipDisposeImage"));
  auto* counts = reinterpret_cast<Counts*>(dlsym(toolkit, "GdiplusDiagnosticCounts"));
  if (!count || !extract || !width || !dispose || !counts) return 10;
  const int64_t frames = count(animation);
  if (frames <= 0) return 11;
  for (int round = 0; round < 3; ++round) {
    std::vector<FrameEntry> entries(static_cast<size_t>(frames));
    FrameEntry* first = entries.data();
    if (extract(animation, &first, 0, 0) != 1) return 12;
    for (const FrameEntry& entry : entries) {
      uint32_t pixels = 0;
      if (width(entry.bitmap, &pixels) != 0 || pixels == 0) return 13;
      dispose(entry.bitmap);
    }
    if (Sessions(counts) != 1) return 14;
  }
  // GDI+ stays loaded for the last count; the toolkit goes.
  Dl_info where{};
  void* gdiplus = dladdr(reinterpret_cast<void*>(counts), &where) ? dlopen(where.dli_fname, RTLD_NOW) : nullptr;
  if (!gdiplus) return 15;
  if (dlclose(toolkit) != 0) return 8;
  const uint32_t left = Sessions(counts);
  dlclose(gdiplus);
  return left == 0 ? 0 : 16;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  void* toolkit = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!toolkit) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 3;
  }
  if (argc == 3) {
    std::u16string animation;
    for (const char* c = argv[2]; *c; ++c) animation += static_cast<char16_t>(*c);  // ASCII paths
    return CheckModuleSession(toolkit, animation.c_str());
  }
  auto* extract = reinterpret_cast<ExtractToDisk*>(dlsym(toolkit, "WebP_ExtractAnimFramesToDisk"));
  auto* create = reinterpret_cast<CreateGdip*>(dlsym(toolkit, "WebP_BitmapCreateGDIp"));
  auto* deleteObject = reinterpret_cast<DeleteGdiObject*>(dlsym(toolkit, "DeleteObject"));
  if (!extract || !create || !deleteObject) return 4;
  // Starts a session, refuses the format word, ends the session.
  if (extract(u"none.webp", u"", "nope") != -2) return 5;
  // A GDI bitmap from a 2 x 2 WebP image, deleted by the caller.
  const uint8_t bgra[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 9, 9, 9, 128};
  uint8_t* webp = nullptr;
  size_t size = WebPEncodeLosslessBGRA(bgra, 2, 2, 8, &webp);
  if (size == 0) return 6;
  void* hbitmap = create(webp, size, 0, 0, 1, 0, nullptr);
  WebPFree(webp);
  if (!hbitmap || !deleteObject(hbitmap)) return 7;
  if (dlclose(toolkit) != 0) return 8;
  if (!__lsan_do_recoverable_leak_check) return kNoLeakChecker;
  return __lsan_do_recoverable_leak_check() ? 9 : 0;
}
