// The objects behind GpImage/GpBitmap/GpGraphics handles and the lock that
// every flat call holds (private to platform_gdiplus).
//
// Memory: allocations throw std::bad_alloc (containers, make_unique and the
// blocks of memory_block.h alike); each flat call turns that into
// OutOfMemory in one place, FlatCall, after its owners have released what it
// took. Code that libpng, libjpeg, giflib or libtiff call back into, or that
// runs between a setjmp and its libraries' calls, never throws: it uses
// malloc and those libraries' own failure paths.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "gdiplus/gdiplus_flat.h"
#include "gdiplus/image_decoders.h"
#include "gdiplus/memory_block.h"

namespace gdiplus_impl {

using gdiplus_memory::MemoryBlock;

enum class ObjectKind : uint32_t { Image = 1, Graphics = 2 };

struct Object {
  explicit Object(ObjectKind k);
  virtual ~Object() = default;
  ObjectKind kind;
  uint64_t serial;  // unique for the life of the process: tells a reused address from its old owner
};

// An active lock of a bitmap region.
struct LockState {
  bool active = false;
  GpRect rect{};
  UINT flags = 0;
  PixelFormat format = 0;
  // What the caller addresses: the bitmap's own rows, the caller's buffer
  // (ImageLockModeUserInputBuf) or `converted`.
  uint8_t* buffer = nullptr;
  INT stride = 0;
  bool direct = false;  // buffer points into the bitmap's own pixels
  MemoryBlock converted;  // the lock's own rows in another format than the bitmap's
};

struct ImageObject : Object {
  ImageObject() : Object(ObjectKind::Image) {}
  INT width = 0;
  INT height = 0;
  PixelFormat format = PixelFormat32bppARGB;  // as reported
  PixelFormat storage = PixelFormat32bppARGB;  // layout of `pixels`
  // Row 0, in `ownPixels` or in the caller's memory; rows `stride` bytes
  // apart (stride may be negative).
  uint8_t* pixels = nullptr;
  INT stride = 0;
  // Empty for a bitmap over the caller's memory. Shared with saves that read
  // the pixels outside the library lock, so that they outlive a dispose, a
  // frame change or the end of the session meanwhile.
  std::shared_ptr<uint8_t[]> ownPixels;
  // Saves reading `ownPixels` in place: until they are done, nothing writes
  // into the pixels (writing locks, SetPixel and drawing answer busy).
  int savesReading = 0;
  GUID rawFormat{};
  // Images read from files and streams: the decoder and the selected frame.
  std::unique_ptr<gdiplus_codec::DecodedImage> decoded;
  uint32_t activeFrame = 0;
  LockState lock;

  uint8_t* Row(INT y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
  // Something else reads or writes the pixels: a lock, or a save reading them in place.
  bool busy() const { return lock.active || savesReading > 0; }
};

struct GraphicsObject : Object {
  GraphicsObject() : Object(ObjectKind::Graphics) {}
  ImageObject* target = nullptr;
  uint64_t targetSerial = 0;
};

// Holds the library lock for one flat call and answers whether a session runs
// and which live object a handle names. Nothing behind a handle is touched
// before it is found in the table.
class CallGuard {
 public:
  CallGuard();
  ~CallGuard();
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;
  bool running() const;
  ImageObject* Image(const void* handle) const;
  GraphicsObject* Graphics(const void* handle) const;
  // Puts the object in the table, which owns it from then on: its handle.
  template <class T>
  T* Register(std::unique_ptr<T> object) {
    T* handle = object.get();
    Insert(std::move(object));
    return handle;
  }
  // Takes the object out of the table and deletes it.
  void Dispose(Object* object);

  // Lets other calls run while this one reads or decodes what only it holds;
  // nothing found through the guard may be used until the lock is back.
  class Unlocked {
   public:
    explicit Unlocked(CallGuard& guard) : guard_(guard) { guard_.hold_.unlock(); }
    ~Unlocked() { guard_.hold_.lock(); }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

   private:
    CallGuard& guard_;
  };

 private:
  void Insert(std::unique_ptr<Object> object);
  std::unique_lock<std::mutex> hold_;
};

// Runs one flat call's body under the library lock: GdiplusNotInitialized when
// no session runs, and OutOfMemory when memory ran out anywhere in the body.
// The one place an allocation failure becomes a status.
template <class Body>
GpStatus FlatCall(Body&& body) noexcept {
  try {
    CallGuard guard;
    if (!guard.running()) return GdiplusNotInitialized;
    return body(guard);
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
}

// Pixel formats this library stores and converts.
bool IsSupportedFormat(PixelFormat format);
int BytesPerPixel(PixelFormat format);
// Row conversion through straight-alpha B, G, R, A bytes.
void RowToArgb(PixelFormat format, const uint8_t* src, uint8_t* bgra, INT count);
void RowFromArgb(PixelFormat format, const uint8_t* bgra, uint8_t* dst, INT count);
// Bytes of a tightly packed, 4-byte aligned row; 0 when it does not fit an INT.
INT AlignedStride(INT width, PixelFormat format);
// The largest pixel block this library allocates; beyond it a bitmap is out of memory.
constexpr uint64_t kMaxPixelBytes = (uint64_t{1} << 31) - 1;

// Gives `image` pixels of its own (zero-filled): Ok, or OutOfMemory for a
// block beyond the limit (image unchanged).
GpStatus AllocatePixels(ImageObject& image, INT width, INT height, PixelFormat storage);
// The active frame as straight B, G, R, A rows of width*4 bytes.
std::vector<uint8_t> CopyAsArgb(const ImageObject& image);
// Replaces the pixels of the image with the frame `index` of its decoder.
GpStatus SelectFrame(ImageObject& image, uint32_t index);

extern const GUID ImageFormatMemoryBMP;

}  // namespace gdiplus_impl
