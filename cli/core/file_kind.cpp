/*
 * Tells a file's kind from its leading bytes, and gives each kind a phrase for messages and an
 * extension for copies. KindOfFile reads up to kKindProbeSize bytes and hands them to KindOfBytes,
 * which tries the signatures in turn and falls back on a guess at text. Whatever lies past the
 * probe has no say in the answer.
 */
#include "core/file_kind.h"

#include <cstdio>
#include <cstring>

namespace kcli {
namespace {

bool StartsWith(const uint8_t* bytes, size_t size, const char* magic, size_t length) {
  return size >= length && std::memcmp(bytes, magic, length) == 0;
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// An animated PNG names its animation (acTL) before the first image data.
bool PngIsAnimated(const uint8_t* bytes, size_t size) {
  // Chunks follow the 8-byte signature, each made of a 4-byte length, a 4-byte name, the data and
  // a 4-byte checksum. A 13-byte IHDR at 8 puts the next chunk at 8 + 12 + 13 = 33.
  size_t at = 8;
  while (at + 8 <= size) {
    const uint32_t length = BigEndian32(bytes + at);
    if (std::memcmp(bytes + at + 4, "acTL", 4) == 0) return true;
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) return false;
    // Such a chunk runs past the probe. With a probe of a few KiB, stopping here also keeps 12 +
    // length from wrapping in 32 bits.
    if (length > size) return false;
    at += 12 + length;
  }
  return false;
}

// Below 0x20 only 0x09 to 0x0D and escape may occur in text. Bytes from 0x80 up pass, so UTF-8
// counts as text.
bool LooksLikeText(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = bytes[i];
    if (c < 0x09 || (c > 0x0D && c < 0x20 && c != 0x1B)) return false;
  }
  return true;
}

}  // namespace

FileKind KindOfBytes(const uint8_t* bytes, size_t size) {
  if (size == 0) return FileKind::kEmpty;
  if (size >= 12 && StartsWith(bytes, size, "RIFF", 4) && std::memcmp(bytes + 8, "WEBP", 4) == 0) {
    // The extended header's flags say whether frames follow.
    const bool extended = size >= 21 && std::memcmp(bytes + 12, "VP8X", 4) == 0;
    // The flags are at byte 20, after 12 bytes of RIFF header and the chunk's 8-byte name and
    // length.
    return extended && (bytes[20] & 0x02) ? FileKind::kAnimatedWebP : FileKind::kWebP;
  }
  if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8))
    return PngIsAnimated(bytes, size) ? FileKind::kAnimatedPng : FileKind::kPng;
  if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6)) return FileKind::kGif;
  if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) return FileKind::kJpeg;
  if (StartsWith(bytes, size, "II*\0", 4) || StartsWith(bytes, size, "MM\0*", 4)) return FileKind::kTiff;
  // Two letters could just as well begin a text, so the 14 bytes of a BMP file header must be
  // there too.
  if (StartsWith(bytes, size, "BM", 2) && size >= 14) return FileKind::kBmp;
  return LooksLikeText(bytes, size) ? FileKind::kText : FileKind::kUnknown;
}

FileKind KindOfFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return FileKind::kUnknown;
  uint8_t bytes[kKindProbeSize];
  const size_t size = std::fread(bytes, 1, sizeof(bytes), file);
  std::fclose(file);
  return KindOfBytes(bytes, size);
}

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kEmpty: return "an empty file";
    case FileKind::kText: return "a text file";
    case FileKind::kWebP: return "a WebP image";
    case FileKind::kAnimatedWebP: return "an animated WebP";
    case FileKind::kPng: return "a PNG image";
    case FileKind::kAnimatedPng: return "an animated PNG";
    case FileKind::kGif: return "a GIF image";
    case FileKind::kJpeg: return "a JPEG image";
    case FileKind::kTiff: return "a TIFF image";
    case FileKind::kBmp: return "a BMP image";
    case FileKind::kUnknown: break;
  }
  return "";
}

const char* KindExtension(FileKind kind) {
  switch (kind) {
    case FileKind::kWebP:
    case FileKind::kAnimatedWebP: return "webp";
    case FileKind::kPng:
    case FileKind::kAnimatedPng: return "png";
    case FileKind::kGif: return "gif";
    case FileKind::kJpeg: return "jpg";
    case FileKind::kTiff: return "tif";
    case FileKind::kBmp: return "bmp";
    case FileKind::kText: return "txt";
    case FileKind::kEmpty:
    case FileKind::kUnknown: break;
  }
  return "";
}

}  // namespace kcli
