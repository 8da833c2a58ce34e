// Images read from files and streams: the decoder behind them, their frames and
// their property items.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "gdiplus/gdiplus_objects.h"
#include "kernel/utf16.h"

namespace gdiplus_impl {
namespace {

const GUID& FormatGuid(gdiplus_codec::ContainerFormat format) {
  switch (format) {
    case gdiplus_codec::ContainerFormat::Bmp: return ImageFormatBMP;
    case gdiplus_codec::ContainerFormat::Png: return ImageFormatPNG;
    case gdiplus_codec::ContainerFormat::Jpeg: return ImageFormatJPEG;
    case gdiplus_codec::ContainerFormat::Gif: return ImageFormatGIF;
    case gdiplus_codec::ContainerFormat::Tiff: return ImageFormatTIFF;
  }
  return ImageFormatMemoryBMP;
}

GpStatus FromDecodeStatus(gdiplus_codec::DecodeStatus status) {
  switch (status) {
    case gdiplus_codec::DecodeStatus::Ok: return Ok;
    case gdiplus_codec::DecodeStatus::UnknownFormat: return UnknownImageFormat;
    case gdiplus_codec::DecodeStatus::OutOfMemory: return OutOfMemory;
    case gdiplus_codec::DecodeStatus::Corrupt: break;
  }
  return GenericError;
}

GpStatus StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return FileNotFound;
    case EACCES:
    case EPERM: return AccessDenied;
    default: return Win32Error;
  }
}

// Only regular files are read: a FIFO without a writer would never deliver,
// and a device may never end. The kind is checked before the open, and again
// on what was opened (without waiting, should a FIFO have been put there
// meanwhile).
// Closes its descriptor when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { ::close(fd_); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

 private:
  int fd_;
};

GpStatus CheckRegularFile(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return AccessDenied;
  return S_ISREG(info.st_mode) ? Ok : Win32Error;
}

// Opens a regular file for reading, or gives the status that says why not.
GpStatus OpenRegularFile(const WCHAR* fileName, int& fd, struct stat& info) {
  if (!fileName) return InvalidParameter;
  std::string path;
  if (!platform::PathToPosix(fileName, path) || path.empty()) return InvalidParameter;
  if (::stat(path.c_str(), &info) != 0) return StatusFromErrno(errno);
  GpStatus kind = CheckRegularFile(info);
  if (kind != Ok) return kind;
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return StatusFromErrno(errno);
  if (::fstat(fd, &info) != 0 || (kind = CheckRegularFile(info)) != Ok) {
    ::close(fd);
    fd = -1;
    return kind != Ok ? kind : Win32Error;
  }
  return Ok;
}

// Reads from `fd` into `bytes` from offset bytes.size() to `size`; a file
// that shrank while read is taken as it was read.
void ReadRest(int fd, size_t size, std::vector<uint8_t>& bytes) {
  size_t done = bytes.size();
  bytes.resize(size);
  while (done < bytes.size()) {
    ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
}

// What remains of the stream from its current position.
GpStatus ReadWholeStream(IStream* stream, std::vector<uint8_t>& bytes) {
  if (!stream) return InvalidParameter;
  constexpr ULONG kChunk = 1u << 20;
  for (;;) {
    size_t at = bytes.size();
    bytes.resize(at + kChunk);
    ULONG got = 0;
    HRESULT hr = stream->Read(bytes.data() + at, kChunk, &got);
    if (got > kChunk) got = 0;  // a stream that claims more than it was asked for is not believed
    bytes.resize(at + got);
    if (FAILED(hr)) return bytes.empty() ? Win32Error : Ok;
    if (got == 0 || hr == S_FALSE) return Ok;
  }
}

// A new image of what was decoded, showing its first frame. Uses nothing of
// the library's state, so it runs without the lock.
GpStatus MakeImage(std::unique_ptr<gdiplus_codec::DecodedImage> decoded, std::unique_ptr<ImageObject>& out) {
  if (!decoded || decoded->frameCount() == 0) return GenericError;
  auto image = std::make_unique<ImageObject>();
  image->rawFormat = FormatGuid(decoded->format());
  image->decoded = std::move(decoded);
  GpStatus status = SelectFrame(*image, 0);
  if (status != Ok) return status;
  out = std::move(image);
  return Ok;
}

GpStatus DecodeToImage(const std::vector<uint8_t>& bytes, std::unique_ptr<ImageObject>& out) {
  if (bytes.empty()) return UnknownImageFormat;
  std::unique_ptr<gdiplus_codec::DecodedImage> decoded;
  gdiplus_codec::DecodeStatus decodeStatus = gdiplus_codec::DecodeImage(bytes.data(), bytes.size(), decoded);
  if (decodeStatus != gdiplus_codec::DecodeStatus::Ok) return FromDecodeStatus(decodeStatus);
  return MakeImage(std::move(decoded), out);
}

// A file's image: a GIF is read from the file as its frames are drawn (the
// file stays open with the image), any other file read whole and decoded.
GpStatus DecodeFile(const WCHAR* fileName, std::unique_ptr<ImageObject>& out) {
  int fd = -1;
  struct stat info {};
  GpStatus status = OpenRegularFile(fileName, fd, info);
  if (status != Ok) return status;
  const auto size = static_cast<uint64_t>(info.st_size);
  std::vector<uint8_t> bytes;
  ReadRest(fd, static_cast<size_t>(std::min<uint64_t>(size, 6)), bytes);
  if (gdiplus_codec::IsGifSignature(bytes.data(), bytes.size())) {
    std::unique_ptr<gdiplus_codec::DecodedImage> decoded;
    const gdiplus_codec::DecodeStatus decodeStatus = gdiplus_codec::DecodeGifFile(fd, size, decoded);
    if (decodeStatus != gdiplus_codec::DecodeStatus::Ok) return FromDecodeStatus(decodeStatus);
    return MakeImage(std::move(decoded), out);
  }
  FileDescriptor file(fd);
  if (size > SIZE_MAX) return OutOfMemory;
  ReadRest(fd, static_cast<size_t>(size), bytes);
  return DecodeToImage(bytes, out);
}

// Decodes (`decode` makes the image or says why not) without the library
// lock, so a slow file or stream holds up no other call, then puts the image
// in the table.
template <class Decode>
GpStatus LoadImage(GpImage** image, Decode decode) {
  return FlatCall([&](CallGuard& guard) {
    if (!image) return InvalidParameter;
    *image = nullptr;
    std::unique_ptr<ImageObject> loaded;
    {
      CallGuard::Unlocked unlocked(guard);
      GpStatus status = decode(loaded);
      if (status != Ok) return status;
    }
    if (!guard.running()) return GdiplusNotInitialized;  // the last session ended meanwhile
    *image = reinterpret_cast<GpImage*>(guard.Register(std::move(loaded)));
    return Ok;
  });
}

}  // namespace

GpStatus SelectFrame(ImageObject& image, uint32_t index) {
  gdiplus_codec::DecodedImage& decoded = *image.decoded;
  uint64_t w = decoded.width(index), h = decoded.height(index);
  if (w == 0 || h == 0) return GenericError;
  if (w > INT32_MAX / 4 || w * h * 4 > kMaxPixelBytes) return OutOfMemory;
  // The frame goes in only once it has rendered whole.
  MemoryBlock pixels = decoded.TakeRenderedFrame(index);
  if (!pixels) {
    pixels = gdiplus_memory::AllocateZeroedBlock(w * h * 4);
    gdiplus_codec::DecodeStatus rendered = decoded.RenderFrame(index, pixels.get());
    if (rendered != gdiplus_codec::DecodeStatus::Ok) return FromDecodeStatus(rendered);
  }
  image.ownPixels = std::shared_ptr<uint8_t[]>(std::move(pixels));
  image.pixels = image.ownPixels.get();
  image.stride = static_cast<INT>(w * 4);
  image.width = static_cast<INT>(w);
  image.height = static_cast<INT>(h);
  image.storage = PixelFormat32bppARGB;
  int32_t reported = decoded.pixelFormat(index);
  image.format = reported ? reported : PixelFormat32bppARGB;
  image.activeFrame = index;
  return Ok;
}

}  // namespace gdiplus_impl

using gdiplus_impl::CallGuard;
using gdiplus_impl::FlatCall;
using gdiplus_impl::ImageObject;

PLATFORM_API GpStatus WINAPI GdipLoadImageFromFile(const WCHAR* fileName, GpImage** image) {
  return gdiplus_impl::LoadImage(image, [fileName](std::unique_ptr<ImageObject>& loaded) {
    return gdiplus_impl::DecodeFile(fileName, loaded);
  });
}

PLATFORM_API GpStatus WINAPI GdipLoadImageFromStream(IStream* stream, GpImage** image) {
  return gdiplus_impl::LoadImage(image, [stream](std::unique_ptr<ImageObject>& loaded) {
    std::vector<uint8_t> bytes;
    GpStatus status = gdiplus_impl::ReadWholeStream(stream, bytes);
    return status == Ok ? gdiplus_impl::DecodeToImage(bytes, loaded) : status;
  });
}

// The bytes are read once, at creation; the bitmap keeps no reference to the stream.
PLATFORM_API GpStatus WINAPI GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap) {
  return GdipLoadImageFromStream(stream, reinterpret_cast<GpImage**>(bitmap));
}

PLATFORM_API GpStatus WINAPI GdipImageGetFrameDimensionsCount(GpImage* handle, UINT* count) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !count) return InvalidParameter;
    *count = 1;
    return Ok;
  });
}

namespace {
const GUID& DimensionOf(const ImageObject& image) {
  return image.decoded && image.decoded->framesAreTime() ? FrameDimensionTime : FrameDimensionPage;
}
}  // namespace

PLATFORM_API GpStatus WINAPI GdipImageGetFrameDimensionsList(GpImage* handle, GUID* dimensionIDs, UINT count) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !dimensionIDs || count != 1) return InvalidParameter;
    dimensionIDs[0] = DimensionOf(*image);
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipImageGetFrameCount(GpImage* handle, const GUID* dimensionID, UINT* count) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !dimensionID || !count || *dimensionID != DimensionOf(*image)) return InvalidParameter;
    *count = image->decoded ? image->decoded->frameCount() : 1;
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipImageSelectActiveFrame(GpImage* handle, const GUID* dimensionID, UINT frameIndex) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !dimensionID || *dimensionID != DimensionOf(*image)) return InvalidParameter;
    UINT frames = image->decoded ? image->decoded->frameCount() : 1;
    if (frameIndex >= frames) return InvalidParameter;
    if (image->lock.active) return WrongState;
    if (!image->decoded) return Ok;
    return gdiplus_impl::SelectFrame(*image, frameIndex);
  });
}

namespace {
const gdiplus_codec::PropertyValue* FindProperty(const ImageObject& image, PROPID id) {
  if (!image.decoded) return nullptr;
  for (const auto& item : image.decoded->properties())
    if (item.id == id) return &item;
  return nullptr;
}
}  // namespace

PLATFORM_API GpStatus WINAPI GdipGetPropertyCount(GpImage* handle, UINT* count) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !count) return InvalidParameter;
    *count = image->decoded ? static_cast<UINT>(image->decoded->properties().size()) : 0;
    return Ok;
  });
}

PLATFORM_API GpStatus WINAPI GdipGetPropertyItemSize(GpImage* handle, PROPID propId, UINT* size) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !size) return InvalidParameter;
    const gdiplus_codec::PropertyValue* item = FindProperty(*image, propId);
    if (!item) return PropertyNotFound;
    *size = static_cast<UINT>(sizeof(PropertyItem) + item->value.size());
    return Ok;
  });
}

// The record first, its value bytes right behind it in the same buffer.
PLATFORM_API GpStatus WINAPI GdipGetPropertyItem(GpImage* handle, PROPID propId, UINT size, PropertyItem* buffer) {
  return FlatCall([&](CallGuard& guard) {
    ImageObject* image = guard.Image(handle);
    if (!image || !buffer) return InvalidParameter;
    const gdiplus_codec::PropertyValue* item = FindProperty(*image, propId);
    if (!item) return PropertyNotFound;
    if (size != sizeof(PropertyItem) + item->value.size()) return InvalidParameter;
    auto* value = reinterpret_cast<uint8_t*>(buffer) + sizeof(PropertyItem);
    if (!item->value.empty()) std::memcpy(value, item->value.data(), item->value.size());
    buffer->id = item->id;
    buffer->length = static_cast<ULONG>(item->value.size());
    buffer->type = item->type;
    buffer->value = item->value.empty() ? nullptr : value;
    return Ok;
  });
}
