// The encoder list and GdipSaveImageToFile.
#include <cstring>
#include <string>

#include "gdiplus/encode/encoders.h"
#include "gdiplus/gdiplus_objects.h"
#include "kernel/files.h"
#include "kernel/utf16.h"
#include "kernel/whole_file.h"

namespace {

enum class EncoderKind { Bmp, Jpeg, Gif, Tiff, Png };

struct EncoderEntry {
  EncoderKind kind;
  CLSID clsid;
  const GUID* format;
  const char16_t* name;
  const char16_t* description;
  const char16_t* extensions;
  const char16_t* mimeType;
};

constexpr DWORD kCodecFlags = 0x1 | 0x2 | 0x4 | 0x10000;  // encoder, decoder, bitmap, built in

const EncoderEntry kEncoders[] = {
    {EncoderKind::Bmp, {0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
     &ImageFormatBMP, u"Built-in BMP Codec", u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp"},
    {EncoderKind::Jpeg, {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
     &ImageFormatJPEG, u"Built-in JPEG Codec", u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg"},
    {EncoderKind::Gif, {0x557cf402, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
     &ImageFormatGIF, u"Built-in GIF Codec", u"GIF", u"*.GIF", u"image/gif"},
    {EncoderKind::Tiff, {0x557cf405, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
     &ImageFormatTIFF, u"Built-in TIFF Codec", u"TIFF", u"*.TIF;*.TIFF", u"image/tiff"},
    {EncoderKind::Png, {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
     &ImageFormatPNG, u"Built-in PNG Codec", u"PNG", u"*.PNG", u"image/png"},
};
constexpr UINT kEncoderCount = sizeof(kEncoders) / sizeof(kEncoders[0]);
constexpr int kDefaultJpegQuality = 75;

size_t TextBytes(const char16_t* text) { return (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t); }

// The records, then every text they point to, in one block.
size_t ListBytes() {
  size_t total = sizeof(ImageCodecInfo) * kEncoderCount;
  for (const auto& e : kEncoders)
    total += TextBytes(e.name) + TextBytes(e.description) + TextBytes(e.extensions) + TextBytes(e.mimeType);
  return total;
}

// A failed write's status, from the writer's last error.
GpStatus WriteFailureStatus() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return FileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return AccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY: return OutOfMemory;
    default: return Win32Error;
  }
}

// The quality parameter, when given: a Long from 0 to 100.
GpStatus ReadQuality(const EncoderParameters* params, int& quality) {
  quality = kDefaultJpegQuality;
  if (!params) return Ok;
  for (UINT i = 0; i < params->Count; ++i) {
    const EncoderParameter& p = params->Parameter[i];
    if (p.Guid != EncoderQuality) continue;  // parameters an encoder does not know are ignored
    if (p.Type != EncoderParameterValueTypeLong || p.NumberOfValues != 1 || !p.Value) return InvalidParameter;
    ULONG value = *static_cast<const ULONG*>(p.Value);
    if (value > 100) return InvalidParameter;
    quality = static_cast<int>(value);
  }
  return Ok;
}

// Whether some pixel's alpha is below 255. A block of pixels is checked in
// one go (their words ANDed, which the compiler vectorises): an opaque 4K
// image is 33 MB to read, as fast as memory gives it.
bool AnyTranslucent(const uint8_t* bgra, size_t pixels) {
  constexpr size_t kBlock = 256;
  size_t i = 0;
  for (; i + kBlock <= pixels; i += kBlock) {
    uint32_t all = 0xFFFFFFFFu;
    for (size_t j = 0; j < kBlock; ++j) {
      uint32_t pixel;
      std::memcpy(&pixel, bgra + 4 * (i + j), sizeof pixel);
      all &= pixel;  // alpha in the top byte on both platforms' byte order
    }
    if (all >> 24 != 0xFF) return true;
  }
  for (; i < pixels; ++i)
    if (bgra[4 * i + 3] != 255) return true;
  return false;
}

}  // namespace

PLATFORM_API GpStatus WINAPI GdipGetImageEncodersSize(UINT* numEncoders, UINT* size) {
  if (!numEncoders || !size) return InvalidParameter;
  *numEncoders = kEncoderCount;
  *size = static_cast<UINT>(ListBytes());
  return Ok;
}

PLATFORM_API GpStatus WINAPI GdipGetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders) {
  if (!encoders || numEncoders != kEncoderCount || size != ListBytes()) return InvalidParameter;
  auto* text = reinterpret_cast<uint8_t*>(encoders + kEncoderCount);
  auto place = [&text](const char16_t* value) {
    size_t bytes = TextBytes(value);
    std::memcpy(text, value, bytes);
    const auto* placed = reinterpret_cast<const WCHAR*>(text);
    text += bytes;
    return placed;
  };
  for (UINT i = 0; i < kEncoderCount; ++i) {
    const EncoderEntry& e = kEncoders[i];
    ImageCodecInfo& info = encoders[i];
    std::memset(&info, 0, sizeof(info));
    info.Clsid = e.clsid;
    info.FormatID = *e.format;
    info.CodecName = place(e.name);
    info.DllName = nullptr;
    info.FormatDescription = place(e.description);
    info.FilenameExtension = place(e.extensions);
    info.MimeType = place(e.mimeType);
    info.Flags = kCodecFlags;
    info.Version = 1;
  }
  return Ok;
}

// The pixels are read without the library lock, so a slow encode or disk
// holds up no other call: in place when the image's own rows are the
// encoders' layout (the image kept from writes meanwhile), else copied under
// the lock.
PLATFORM_API GpStatus WINAPI GdipSaveImageToFile(GpImage* handle, const WCHAR* fileName, const CLSID* encoderClsid,
                                                 const EncoderParameters* params) {
  return gdiplus_impl::FlatCall([&](gdiplus_impl::CallGuard& guard) {
    gdiplus_impl::ImageObject* image = guard.Image(handle);
    if (!image || !fileName || !encoderClsid) return InvalidParameter;
    const EncoderEntry* encoder = nullptr;
    for (const auto& e : kEncoders)
      if (e.clsid == *encoderClsid) encoder = &e;
    if (!encoder) return UnknownImageFormat;
    int quality = kDefaultJpegQuality;
    GpStatus status = ReadQuality(params, quality);
    if (status != Ok) return status;
    const bool inPlace = image->ownPixels && image->storage == PixelFormat32bppARGB &&
                         image->stride == image->width * 4 &&
                         !(image->lock.active && (image->lock.flags & ImageLockModeWrite));
    std::shared_ptr<uint8_t[]> pixels = inPlace ? image->ownPixels : nullptr;
    std::vector<uint8_t> copy;
    if (!inPlace) copy = gdiplus_impl::CopyAsArgb(*image);
    gdiplus_encode::EncodeInput input{image->width, image->height, inPlace ? pixels.get() : copy.data(), false};
    const size_t pixelBytes = static_cast<size_t>(input.width) * input.height * 4;
    // Until the encode is done; the image may be gone by then (disposed, or
    // its session ended), so it is looked up again by handle and serial.
    const uint64_t serial = image->serial;
    if (inPlace) ++image->savesReading;
    struct EndReading {
      gdiplus_impl::CallGuard& guard;
      GpImage* handle;
      uint64_t serial;
      bool active;
      ~EndReading() {
        if (!active) return;
        gdiplus_impl::ImageObject* still = guard.Image(handle);
        if (still && still->serial == serial) --still->savesReading;
      }
    } endReading{guard, handle, serial, inPlace};

    gdiplus_impl::CallGuard::Unlocked unlocked(guard);
    std::string path;
    if (!platform::PathToPosix(fileName, path) || path.empty()) return InvalidParameter;
    input.hasAlpha = AnyTranslucent(input.bgra, pixelBytes / 4);
    std::vector<uint8_t> encoded;
    bool ok = false;
    switch (encoder->kind) {
      case EncoderKind::Bmp: ok = gdiplus_encode::EncodeBmp(input, encoded); break;
      case EncoderKind::Png: ok = gdiplus_encode::EncodePng(input, encoded); break;
      case EncoderKind::Jpeg: ok = gdiplus_encode::EncodeJpeg(input, quality, encoded); break;
      case EncoderKind::Gif: ok = gdiplus_encode::EncodeGif(input, encoded); break;
      case EncoderKind::Tiff: ok = gdiplus_encode::EncodeTiff(input, encoded); break;
    }
    if (!ok) return GenericError;
    // Whole or not at all: a failure leaves what was there.
    if (WriteWholeFileW(fileName, encoded.data(), encoded.size()) == WHOLE_FILE_WRITTEN) return Ok;
    return WriteFailureStatus();
  });
}
