// An image's colour profile (ICC), EXIF and XMP, read from a JPEG, PNG, TIFF
// or WebP file with the format's own library and written into a WebP file as
// its ICCP, EXIF and "XMP " chunks through libwebp's mux.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/file_kind.h"

namespace kcli {

struct ImageMetadata {
  std::optional<std::string> icc;
  std::optional<std::string> exif;  // the TIFF-structured block, without JPEG's "Exif\0\0"
  std::optional<std::string> xmp;
};

// Which of them to keep: --metadata all|none|icc|exif|xmp, or a comma list.
enum MetadataKind : unsigned { kKeepIcc = 1, kKeepExif = 2, kKeepXmp = 4, kKeepAll = 7 };

// The kinds a list names; nullopt with the reason when it names something else.
std::optional<unsigned> ParseMetadataList(const std::string& list, std::string& problem);

// What the file holds (nothing for other kinds, or what cannot be read).
ImageMetadata ReadMetadata(const std::string& path, FileKind kind);

// The kept kinds of `metadata` set in the WebP `bytes`; false with the reason.
bool WriteMetadata(std::vector<uint8_t>& bytes, const ImageMetadata& metadata, unsigned keep, std::string& why);

// "ICC 3144, EXIF 120 bytes" for --verbose; "none" when there is nothing.
std::string DescribeMetadata(const ImageMetadata& metadata, unsigned keep);

}  // namespace kcli
