/*
 * Carries ICC, EXIF and XMP from an image into WebP bytes. ReadMetadata picks a reader by the kind
 * it is given, and the reader fills an ImageMetadata that starts out empty; one that fails midway
 * leaves what it had stored there. WriteMetadata then sets the kinds chosen by the bit mask from
 * ParseMetadataList, and DescribeMetadata shows the same choice as text. Fatal errors in libjpeg
 * and libpng end in a long jump, so their readers release the library's structures after the
 * landing point, on both paths.
 */
#include "core/image_metadata.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/demux.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "core/paths.h"
#include "core/webp_mux_edit.h"

namespace kcli {
namespace {

constexpr char kExifHeader[] = "Exif\0\0";  // what JPEG and PNG text put before the EXIF block
// Given apart because sizeof(kExifHeader) is 7: the literal adds a third null of its own.
constexpr size_t kExifHeaderSize = 6;
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // and its terminating null
constexpr char kIccSignature[] = "ICC_PROFILE";                   // and its null, sequence and count

std::string WithoutExifHeader(std::string exif) {
  if (exif.compare(0, kExifHeaderSize, std::string(kExifHeader, kExifHeaderSize)) == 0) exif.erase(0, kExifHeaderSize);
  return exif;
}

// ---- JPEG: APP1 (EXIF, XMP) and APP2 (ICC, in numbered pieces) markers.

struct JpegFailure {
  // Must stay the first member: libjpeg hands back a pointer to the manager, and JpegFail casts it
  // to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, so it jumps back to the setjmp in ReadJpeg.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}

void ReadJpeg(const std::string& path, ImageMetadata& metadata) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  jpeg_decompress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JpegFail;
  failure.manager.emit_message = JpegQuiet;
  // On the heap, so that what the jump leaves behind is still released.
  const std::unique_ptr<std::map<int, std::string>> icc = std::make_unique<std::map<int, std::string>>();
  // JpegFail lands here with 1, which skips the block and goes on to the clean-up. The libjpeg
  // calls that can jump all come before the loop that builds strings.
  if (setjmp(failure.jump) == 0) {
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    // Unless asked to save them, libjpeg drops these markers while reading the header. 0xFFFF
    // covers the longest marker there can be, so none is cut.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
      const char* data = reinterpret_cast<const char*>(marker->data);
      const size_t size = marker->data_length;
      // sizeof takes in the signature's null, so XMP data starts at 29. A piece of profile starts
      // at 14: 12 bytes of signature, then its number and the count.
      const size_t xmp = sizeof(kXmpSignature), profile = sizeof(kIccSignature) + 2;
      if (marker->marker == JPEG_APP0 + 1 && size > kExifHeaderSize && std::memcmp(data, kExifHeader, kExifHeaderSize) == 0 &&
          !metadata.exif) {
        metadata.exif = std::string(data + kExifHeaderSize, size - kExifHeaderSize);
      } else if (marker->marker == JPEG_APP0 + 1 && size > xmp && std::memcmp(data, kXmpSignature, xmp) == 0 &&
                 !metadata.xmp) {
        metadata.xmp = std::string(data + xmp, size - xmp);
      } else if (marker->marker == JPEG_APP0 + 2 && size > profile &&
                 std::memcmp(data, kIccSignature, sizeof(kIccSignature)) == 0) {
        (*icc)[static_cast<unsigned char>(data[sizeof(kIccSignature)])] = std::string(data + profile, size - profile);
      }
    }
  }
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  if (!icc->empty()) {
    std::string whole;
    // The map is sorted by sequence number, so pieces found as 2, 1 are joined as 1, 2.
    for (const auto& [sequence, piece] : *icc) whole += piece;
    metadata.icc = whole;
  }
}

// ---- PNG: iCCP, eXIf and the text chunks XMP and ImageMagick's raw profiles live in.

void PngWarning(png_structp, png_const_charp) {}
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// ImageMagick's "Raw profile type exif": "\nexif\n      LENGTH\nHEX...".
std::optional<std::string> RawProfile(const char* text, size_t length) {
  const std::string value(text, length);
  // The search starts past leading newlines to find the end of the name line: in "\nexif\n" it
  // starts at 1 and stops at 5. strtoul then skips the white space before the length.
  size_t at = value.find('\n', value.find_first_not_of('\n'));
  if (at == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const unsigned long bytes = std::strtoul(value.c_str() + at, &end, 10);
  std::string decoded;
  int high = -1;
  for (const char* c = end; c && *c && decoded.size() < bytes; ++c) {
    const int digit = *c >= '0' && *c <= '9' ? *c - '0' : *c >= 'a' && *c <= 'f' ? *c - 'a' + 10 : *c >= 'A' && *c <= 'F' ? *c - 'A' + 10 : -1;
    // Line breaks between digits are stepped over without losing a high digit that waits for its
    // pair. "4d" gives 4 * 16 + 13 = 77.
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      decoded += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  if (decoded.size() != bytes) return std::nullopt;
  return decoded;
}

void ReadPngText(png_structp png, png_infop info, ImageMetadata& metadata) {
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i) {
    const std::string key = texts[i].key;
    // libpng puts the length of an iTXt text in itxt_length and leaves text_length at zero; for
    // the other text chunks it is the reverse.
    const size_t length = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length : texts[i].text_length;
    if (key == "XML:com.adobe.xmp" && !metadata.xmp) {
      metadata.xmp = std::string(texts[i].text, length);
    } else if ((key == "Raw profile type exif" || key == "Raw profile type APP1") && !metadata.exif) {
      if (std::optional<std::string> exif = RawProfile(texts[i].text, length)) metadata.exif = WithoutExifHeader(*exif);
    } else if (key == "Raw profile type xmp" && !metadata.xmp) {
      metadata.xmp = RawProfile(texts[i].text, length);
    } else if ((key == "Raw profile type icc" || key == "Raw profile type icm") && !metadata.icc) {
      metadata.icc = RawProfile(texts[i].text, length);
    }
  }
}

void ReadPng(const std::string& path, ImageMetadata& metadata) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  // On the heap, so that a jump out of the reading still releases it.
  const std::unique_ptr<std::vector<png_byte>> row = std::make_unique<std::vector<png_byte>>();
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  png_infop end = png ? png_create_info_struct(png) : nullptr;
  // PngFail comes back here with 1; the body is then skipped and the clean-up below runs, while
  // `metadata` keeps what was stored before.
  if (png && info && end && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    // Lets libpng treat errors it can get past as warnings, which PngWarning drops, so a faulty
    // chunk need not end the reading.
    png_set_benign_errors(png, 1);
    png_read_info(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 size = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &size)) metadata.icc = std::string(reinterpret_cast<char*>(profile), size);
    png_bytep exif = nullptr;
    png_uint_32 exifSize = 0;
    if (png_get_eXIf_1(png, info, &exifSize, &exif)) metadata.exif = WithoutExifHeader(std::string(reinterpret_cast<char*>(exif), exifSize));
    ReadPngText(png, info, metadata);
    // Text after the image data: the rows are read to reach it.
    const int passes = png_set_interlace_handling(png);
    // Must follow png_set_interlace_handling and come before png_get_rowbytes, so that the row
    // size is the one png_read_row will fill.
    png_read_update_info(png, info);
    row->resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row->data(), nullptr);
    png_read_end(png, end);
    ReadPngText(png, end, metadata);
    if (!metadata.exif && png_get_eXIf_1(png, end, &exifSize, &exif))
      metadata.exif = WithoutExifHeader(std::string(reinterpret_cast<char*>(exif), exifSize));
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, end ? &end : nullptr);
  std::fclose(file);
}

// ---- TIFF: the ICC profile and XMP tags (its EXIF is a directory of tags
// pointing into the file, not a block that can be lifted out).

int QuietTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

void ReadTiff(const std::string& path, ImageMetadata& metadata) {
  // Handlers of this file's own: the process-wide ones are not the tool's to change.
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return;
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiff, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiff, nullptr);
  TIFF* tiff = TIFFOpenExt(path.c_str(), "r", options);
  // TIFFOpenExt keeps its own copy of the handlers, so the options can go at once, before a failed
  // opening returns.
  TIFFOpenOptionsFree(options);
  if (!tiff) return;
  uint32_t size = 0;
  void* data = nullptr;
  // The data belongs to the TIFF handle, so it is copied before TIFFClose.
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &data) && data) metadata.icc = std::string(static_cast<char*>(data), size);
  if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &size, &data) && data) metadata.xmp = std::string(static_cast<char*>(data), size);
  TIFFClose(tiff);
}

// ---- WebP: the chunks themselves.

void ReadWebP(const std::string& path, ImageMetadata& metadata) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path).value_or(std::vector<uint8_t>{});
  metadata.icc = GetChunk(bytes, "ICCP");
  metadata.exif = GetChunk(bytes, "EXIF");
  metadata.xmp = GetChunk(bytes, "XMP ");
}

}  // namespace

std::optional<unsigned> ParseMetadataList(const std::string& list, std::string& problem) {
  static const std::map<std::string, unsigned> names = {
      {"all", kKeepAll}, {"none", 0}, {"icc", kKeepIcc}, {"exif", kKeepExif}, {"xmp", kKeepXmp}};
  unsigned keep = 0;
  size_t at = 0;
  // With `<=` a trailing comma still yields an empty name, so "icc," is refused rather than taken
  // as "icc".
  while (at <= list.size()) {
    const size_t comma = list.find(',', at);
    const std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const auto found = names.find(name);
    if (found == names.end()) {
      problem = "--metadata " + list + ": give all, none, icc, exif or xmp, or several joined by commas";
      return std::nullopt;
    }
    // Kinds add up and repeats change nothing: "icc,xmp" gives 1 | 4 = 5. "none" adds no bit, so
    // "none,icc" keeps the ICC profile.
    keep |= found->second;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return keep;
}

ImageMetadata ReadMetadata(const std::string& path, FileKind kind) {
  ImageMetadata metadata;
  switch (kind) {
    case FileKind::kJpeg: ReadJpeg(path, metadata); break;
    case FileKind::kPng:
    case FileKind::kAnimatedPng: ReadPng(path, metadata); break;
    case FileKind::kTiff: ReadTiff(path, metadata); break;
    case FileKind::kWebP:
    case FileKind::kAnimatedWebP: ReadWebP(path, metadata); break;
    default: break;
  }
  return metadata;
}

// A kind that is not kept, or that `metadata` lacks, is passed over, not removed from `bytes`. The
// first refusal ends the work, and kinds set before it may already have changed `bytes`.
bool WriteMetadata(std::vector<uint8_t>& bytes, const ImageMetadata& metadata, unsigned keep, std::string& why) {
  const struct {
    unsigned kind;
    const char* fourcc;
    const std::optional<std::string>& data;
  } chunks[] = {{kKeepIcc, "ICCP", metadata.icc}, {kKeepExif, "EXIF", metadata.exif}, {kKeepXmp, "XMP ", metadata.xmp}};
  for (const auto& chunk : chunks)
    if ((keep & chunk.kind) && chunk.data && !SetChunk(bytes, chunk.fourcc, chunk.data, why)) return false;
  return true;
}

std::string DescribeMetadata(const ImageMetadata& metadata, unsigned keep) {
  std::string text;
  auto add = [&](unsigned kind, const char* name, const std::optional<std::string>& data) {
    if (!(keep & kind) || !data) return;
    // The separator goes before each entry but the first; the word "bytes" is added once, after
    // the last.
    text += (text.empty() ? "" : ", ") + std::string(name) + " " + std::to_string(data->size());
  };
  add(kKeepIcc, "ICC", metadata.icc);
  add(kKeepExif, "EXIF", metadata.exif);
  add(kKeepXmp, "XMP", metadata.xmp);
  return text.empty() ? "none" : text + " bytes";
}

}  // namespace kcli
