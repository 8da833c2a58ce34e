// The tool's reading of an image's ICC profile, EXIF and XMP: JPEG markers,
// PNG chunks and text (with ImageMagick's raw profiles), TIFF tags and WebP
// chunks, picked by the file's first bytes as the tool picks them.
#include <string>

#include "core/file_kind.h"
#include "core/image_metadata.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string& wide = kestrin_fuzz::WriteInput(data, size);
  const std::string path = kestrin_fuzz::WorkFolder() + "/input";
  (void)wide;
  const kcli::FileKind kind = kcli::KindOfBytes(data, size < kcli::kKindProbeSize ? size : kcli::kKindProbeSize);
  kcli::ReadMetadata(path, kind);
  return 0;
}
