// A program that links nothing of ours: it loads the toolkit, makes it start
// and end a GDI+ session and hand out a GDI bitmap, unloads it, and then asks
// the leak checker (present in sanitizer builds) whether anything the unloaded
// libraries allocated is left unreachable.
#include <dlfcn.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {
using ExtractToDisk = int32_t(const char16_t*, const char16_t*, const char*);
using CreateGdip = void*(const uint8_t*, uint64_t, int32_t, uint8_t, int32_t, uint8_t, uint32_t*);
using DeleteGdiObject = int(void*);
constexpr int kNoLeakChecker = 77;  // the test skips: a plain build cannot tell
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* toolkit = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!toolkit) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 3;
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
