#include "kernel/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kGlobalMagic = 0x474C4F42;  // "GLOB"

struct GlobalBlock {
  uint32_t magic;
  std::atomic<int> locks;
  SIZE_T size;
  void* data;
};

GlobalBlock* AsBlock(HGLOBAL mem) {
  auto* block = static_cast<GlobalBlock*>(mem);
  return block && block->magic == kGlobalMagic ? block : nullptr;
}

}  // namespace

PLATFORM_API HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
  // malloc(0) may return null; the platform gives a valid block for 0 bytes.
  SIZE_T n = bytes ? bytes : 1;
  return (flags & LMEM_ZEROINIT) ? std::calloc(1, n) : std::malloc(n);
}

PLATFORM_API HLOCAL WINAPI LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}

PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!data) return nullptr;
  auto* block = new (std::nothrow) GlobalBlock{kGlobalMagic, {0}, bytes, data};
  if (!block) std::free(data);
  return block;
}

PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL mem) {
  GlobalBlock* block = AsBlock(mem);
  if (!block) return nullptr;
  block->locks.fetch_add(1);
  return block->data;
}

PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL mem) {
  GlobalBlock* block = AsBlock(mem);
  if (!block) return FALSE;
  int expected = block->locks.load();
  while (expected > 0 && !block->locks.compare_exchange_weak(expected, expected - 1)) {
  }
  return expected > 1 ? TRUE : FALSE;
}

PLATFORM_API SIZE_T WINAPI GlobalSize(HGLOBAL mem) {
  GlobalBlock* block = AsBlock(mem);
  return block ? block->size : 0;
}

PLATFORM_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  GlobalBlock* block = AsBlock(mem);
  if (!block) return nullptr;
  void* data = std::realloc(block->data, bytes ? bytes : 1);
  if (!data) return nullptr;
  if ((flags & GMEM_ZEROINIT) && bytes > block->size)
    std::memset(static_cast<char*>(data) + block->size, 0, bytes - block->size);
  block->data = data;
  block->size = bytes;
  return block;
}

PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
  GlobalBlock* block = AsBlock(mem);
  if (!block) return mem;
  block->magic = 0;
  std::free(block->data);
  delete block;
  return nullptr;
}
