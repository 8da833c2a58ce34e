// An animated WebP file's frames extracted to GDI+ bitmaps, with noise, as a
// caller does it: entries for the frame count, the bitmaps disposed and the
// session the export left running ended.
#include <vector>

#include "frame/gdiplus_session.h"
#include "fuzz_support.h"
#include "kestrin_anim_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char16_t* input = kestrin_fuzz::WriteInput(data, size).c_str();
  const int64_t count = WebP_GetAmountOfAnimFrames(input);
  if (count <= 0) return 0;
  std::vector<BitmapFrameEntry> entries(static_cast<size_t>(count));
  BitmapFrameEntry* first = entries.data();
  const bool noise = size > 0 && (data[size - 1] & 1);
  if (WebP_ExtractAnimFramesToMem(input, &first, noise, 16) != 1) return 0;
  for (const BitmapFrameEntry& entry : entries)
    if (entry.bitmap) GdipDisposeImage(entry.bitmap);
  kestrin::GdiplusSessionEnd();
  return 0;
}
