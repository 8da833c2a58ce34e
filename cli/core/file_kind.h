// What kind of file a name holds, from its first bytes, so that a message can
// say "photo.jpg: is a JPEG image, not a GIF" rather than why a reader failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kcli {

enum class FileKind { kUnknown, kEmpty, kText, kWebP, kAnimatedWebP, kPng, kAnimatedPng, kGif, kJpeg, kTiff, kBmp };

// The kind of the bytes a file starts with (a few KiB are enough).
FileKind KindOfBytes(const uint8_t* bytes, size_t size);
// The kind of a file from its first bytes; kUnknown when it cannot be read.
FileKind KindOfFile(const std::string& path);

// "a JPEG image", "an animated PNG", "a text file", ...; "" for kUnknown.
const char* KindName(FileKind kind);
// The usual extension of the kind ("jpg"), "" when it has none.
const char* KindExtension(FileKind kind);

// How many bytes KindOfBytes wants to see to tell the kinds apart.
constexpr size_t kKindProbeSize = 4096;

}  // namespace kcli
