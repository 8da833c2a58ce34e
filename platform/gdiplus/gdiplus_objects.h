// The objects behind GpImage/GpBitmap/GpGraphics handles and the lock that
// every flat call holds (private to platform_gdiplus).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdiplus/gdiplus_flat.h"
#include "gdiplus/image_decoders.h"

namespace gdiplus_impl {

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
  uint8_t* buffer = nullptr;  // what the caller addresses
  INT stride = 0;
  bool direct = false;  // buffer points into the bitmap's own pixels
  bool ownBuffer = false;
};

struct ImageObject : Object {
  ImageObject() : Object(ObjectKind::Image) {}
  ~ImageObject() override;
  INT width = 0;
  INT height = 0;
  PixelFormat format = PixelFormat32bppARGB;  // as reported
  PixelFormat storage = PixelFormat32bppARGB;  // layout of `pixels`
  uint8_t* pixels = nullptr;  // row 0; rows `stride` bytes apart (stride may be negative)
  INT stride = 0;
  bool ownsPixels = false;
  GUID rawFormat{};
  // Images read from files and streams: the decoder and the selected frame.
  std::unique_ptr<gdiplus_codec::DecodedImage> decoded;
  uint32_t activeFrame = 0;
  LockState lock;

  uint8_t* Row(INT y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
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
  // Takes ownership; false (and the object deleted) when it cannot be recorded.
  bool Register(Object* object);
  void Unregister(Object* object);

 private:
  std::unique_lock<std::mutex> hold_;
};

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

// Allocates GDI+-owned pixels (zero-filled) for `image`: Ok or OutOfMemory.
GpStatus AllocatePixels(ImageObject& image, INT width, INT height, PixelFormat storage);
// The active frame as straight B, G, R, A rows of width*4 bytes.
std::vector<uint8_t> CopyAsArgb(const ImageObject& image);
// Replaces the pixels of the image with the frame `index` of its decoder.
GpStatus SelectFrame(ImageObject& image, uint32_t index);

extern const GUID ImageFormatMemoryBMP;

}  // namespace gdiplus_impl
