// Out of memory, the toolkit's way. Buffers that cross to libwebp, GDI+ or
// the caller come from the allocator their release names (libwebp, GDI+,
// LocalAlloc, the heap behind AppendBuffer), and a null from it is the step's
// failure code. The toolkit's own working buffers are standard containers;
// those sized from the input (pixels, chunk data) are sized here, the one place
// the toolkit catches std::bad_alloc.
#pragma once

#include <new>

namespace kestrin {

// Runs `allocate`, which sizes containers; false when memory ran out (what it
// had sized stays as the container's own failure left it).
template <class Allocate>
bool TryAllocate(Allocate&& allocate) noexcept {
  try {
    allocate();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace kestrin
