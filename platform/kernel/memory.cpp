/*
 * Serves four kinds of memory request on Linux. Local blocks are bare heap pointers, while global
 * blocks are objects in the handle table, looked up again on each call and freed by their
 * destructor. Virtual regions come from mmap, with their sizes kept in a mutex-guarded map that
 * VirtualFree consults. The status call combines sysinfo, /proc and the address-space limit.
 * Failures set lastError, except that GlobalUnlock also returns FALSE for a count of 0 without
 * setting it.
 */
#include "kernel/memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kernel/handles.h"

using namespace platform::detail;

namespace {

// A global block: the handle names the object, GlobalLock gives its memory.
struct GlobalBlock final : KernelObject {
  GlobalBlock(void* memory, SIZE_T bytes) : KernelObject(HandleKind::GlobalMemory), data(memory), size(bytes) {}
  ~GlobalBlock() override { std::free(data); }
  std::atomic<int> locks{0};
  void* data;
  // The size asked for, so 0 for an empty block even though one byte is allocated behind it.
  SIZE_T size;
};

// The shared_ptr returned keeps the block alive for the length of the caller's work, even if
// another thread frees the handle meanwhile.
std::shared_ptr<GlobalBlock> FindBlock(HGLOBAL mem) {
  std::shared_ptr<GlobalBlock> block = FindHandleAs<GlobalBlock>(mem, HandleKind::GlobalMemory);
  if (!block) lastError = ERROR_INVALID_HANDLE;
  return block;
}

// malloc(0) may return null; the platform gives a valid block for 0 bytes.
void* AllocateBytes(SIZE_T bytes, bool zeroed) {
  SIZE_T n = bytes ? bytes : 1;
  void* data = zeroed ? std::calloc(1, n) : std::malloc(n);
  if (!data) lastError = ERROR_NOT_ENOUGH_MEMORY;
  return data;
}

}  // namespace

PLATFORM_API HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) { return AllocateBytes(bytes, flags & LMEM_ZEROINIT); }

PLATFORM_API HLOCAL WINAPI LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}

PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  void* data = AllocateBytes(bytes, flags & GMEM_ZEROINIT);
  if (!data) return nullptr;
  std::shared_ptr<GlobalBlock> block = MakeObject<GlobalBlock>(data, bytes);
  // Without an object nothing owns the bytes yet, so they are freed by hand; from here on the
  // destructor does it.
  if (!block) {
    std::free(data);
    return nullptr;
  }
  return InsertHandle(std::move(block));  // on failure the block frees its memory
}

// The pointer stays good only until GlobalFree or GlobalReAlloc of the handle: the lock count is a
// number for GlobalUnlock to report and holds nothing in place.
PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL mem) {
  std::shared_ptr<GlobalBlock> block = FindBlock(mem);
  if (!block) return nullptr;
  block->locks.fetch_add(1);
  return block->data;
}

PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL mem) {
  std::shared_ptr<GlobalBlock> block = FindBlock(mem);
  if (!block) return FALSE;
  int expected = block->locks.load();
  // A failed exchange reloads `expected`, so the loop retries with the current count and stops at
  // 0, never going below. With two locks, the first call takes 2 to 1 and returns TRUE, the second
  // takes 1 to 0 and returns FALSE.
  while (expected > 0 && !block->locks.compare_exchange_weak(expected, expected - 1)) {
  }
  return expected > 1 ? TRUE : FALSE;
}

PLATFORM_API SIZE_T WINAPI GlobalSize(HGLOBAL mem) {
  std::shared_ptr<GlobalBlock> block = FindBlock(mem);
  // 0 means an empty block or a bad handle; only the bad handle sets lastError.
  return block ? block->size : 0;
}

PLATFORM_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  std::shared_ptr<GlobalBlock> block = FindBlock(mem);
  if (!block) return nullptr;
  void* data = std::realloc(block->data, bytes ? bytes : 1);
  // When realloc fails the old memory is untouched, and the block still points to it with its old
  // size.
  if (!data) {
    lastError = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  // Must run before the size is updated, as it clears only the growth: from 10 to 16 bytes, bytes
  // 10 to 15 become zero.
  if ((flags & GMEM_ZEROINIT) && bytes > block->size)
    std::memset(static_cast<char*>(data) + block->size, 0, bytes - block->size);
  block->data = data;
  block->size = bytes;
  return mem;
}

PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
  if (!TakeHandle(mem, [](HandleKind kind) { return kind == HandleKind::GlobalMemory; })) {
    lastError = ERROR_INVALID_HANDLE;
    return mem;
  }
  return nullptr;
}

namespace {

// The regions VirtualAlloc made, by address: munmap needs their sizes.
std::mutex regionMutex;
// Allocated once and never destroyed, so calls made while static objects are torn down at exit
// still find the map.
std::unordered_map<void*, SIZE_T>& Regions() {
  static auto* regions = new std::unordered_map<void*, SIZE_T>();
  return *regions;
}

constexpr SIZE_T kHugePageBytes = SIZE_T{2} << 20;

}  // namespace

PLATFORM_API LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD allocationType, DWORD protect) {
  if (address || bytes == 0 || allocationType != (MEM_RESERVE | MEM_COMMIT) || protect != PAGE_READWRITE) {
    lastError = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) {
    lastError = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  // Far fewer faults and TLB misses where much of a large region is touched.
  if (bytes >= kHugePageBytes) madvise(region, bytes, MADV_HUGEPAGE);
  try {
    std::lock_guard<std::mutex> lock(regionMutex);
    Regions().emplace(region, bytes);
  } catch (...) {
    // The map entry could not be made, and without it VirtualFree would refuse the address, so the
    // region is given back here.
    munmap(region, bytes);
    lastError = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  return region;
}

PLATFORM_API BOOL WINAPI VirtualFree(LPVOID address, SIZE_T bytes, DWORD freeType) {
  SIZE_T size = 0;
  {
    std::lock_guard<std::mutex> lock(regionMutex);
    // A wrong free type, a nonzero size and an unknown address all end up as end(), so one check
    // rejects them.
    auto found = freeType == MEM_RELEASE && bytes == 0 ? Regions().find(address) : Regions().end();
    if (found == Regions().end()) {
      lastError = ERROR_INVALID_PARAMETER;
      return FALSE;
    }
    size = found->second;
    // The entry goes before munmap: once unmapped, the address may be handed to another thread's
    // VirtualAlloc, whose emplace would not replace a stale entry.
    Regions().erase(found);
  }
  munmap(address, size);
  return TRUE;
}

namespace {

// The user address space of x86-64 Linux, for a process without a limit.
constexpr ULONGLONG kUserAddressSpace = ULONGLONG{1} << 47;

// Bytes this process has mapped, or 0 when /proc says nothing.
ULONGLONG MappedBytes() {
  // The first number in statm is the total program size in pages, hence the multiplication by the
  // page size.
  unsigned long long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<ULONGLONG>(sysconf(_SC_PAGESIZE));
}

// MemAvailable of /proc/meminfo (what can be had without swapping), else 0.
ULONGLONG AvailableBytes() {
  unsigned long long kib = 0;
  if (FILE* meminfo = std::fopen("/proc/meminfo", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, meminfo))
      if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
    std::fclose(meminfo);
  }
  return kib * 1024;
}

}  // namespace

PLATFORM_API BOOL WINAPI GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  struct sysinfo system {};
  if (sysinfo(&system) != 0) {
    SetErrorFromErrno(errno);
    return FALSE;
  }
  // sysinfo counts memory in units of mem_unit bytes; 0 is taken as 1 byte.
  const ULONGLONG unit = system.mem_unit ? system.mem_unit : 1;
  status->ullTotalPhys = system.totalram * unit;
  status->ullAvailPhys = AvailableBytes();
  // Falls back on free plus buffer memory when /proc/meminfo gave nothing or more than the total,
  // which would make the load below wrap.
  if (status->ullAvailPhys == 0 || status->ullAvailPhys > status->ullTotalPhys)
    status->ullAvailPhys = (system.freeram + system.bufferram) * unit;
  // The share in use, in percent: 16 GiB in total with 4 GiB available gives 100 - 25 = 75. A
  // total of 0 skips the division.
  status->dwMemoryLoad = status->ullTotalPhys
                             ? static_cast<DWORD>(100 - status->ullAvailPhys * 100 / status->ullTotalPhys)
                             : 0;
  status->ullTotalPageFile = status->ullTotalPhys + system.totalswap * unit;
  status->ullAvailPageFile = status->ullAvailPhys + system.freeswap * unit;
  rlimit limit{};
  const bool limited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  status->ullTotalVirtual = limited ? std::min<ULONGLONG>(limit.rlim_cur, kUserAddressSpace) : kUserAddressSpace;
  const ULONGLONG mapped = MappedBytes();
  // Both values are unsigned, so a mapped size above the total must give 0 instead of wrapping.
  status->ullAvailVirtual = status->ullTotalVirtual > mapped ? status->ullTotalVirtual - mapped : 0;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}
