// Blocks of bytes of the GDI+ stand-in (private to platform_gdiplus): pixels,
// lock buffers, the decoders' copies. malloc-backed, so that a large zeroed
// block costs only the pages it touches; a block that cannot be had throws
// std::bad_alloc, which the flat call that asked turns into OutOfMemory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace gdiplus_memory {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using MemoryBlock = std::unique_ptr<uint8_t[], FreeDeleter>;

// `bytes` uninitialised bytes (at least one).
inline MemoryBlock AllocateBlock(uint64_t bytes) {
  if (bytes > SIZE_MAX) throw std::bad_alloc();
  void* block = std::malloc(bytes ? static_cast<size_t>(bytes) : 1);
  if (!block) throw std::bad_alloc();
  return MemoryBlock(static_cast<uint8_t*>(block));
}

// `bytes` zero bytes (at least one).
inline MemoryBlock AllocateZeroedBlock(uint64_t bytes) {
  if (bytes > SIZE_MAX) throw std::bad_alloc();
  void* block = std::calloc(bytes ? static_cast<size_t>(bytes) : 1, 1);
  if (!block) throw std::bad_alloc();
  return MemoryBlock(static_cast<uint8_t*>(block));
}

}  // namespace gdiplus_memory
