// GIF frame composition over all frames, through the GDI+ calls a caller
// makes: a load from a memory stream, every frame selected and locked, and
// the frame-delay and loop-count items read.
#include <cstring>
#include <vector>

#include "gdiplus/gdiplus_flat.h"
#include "kernel/hglobal_stream.h"
#include "kernel/memory.h"

namespace {

// One session for the whole run; the images are disposed after each input.
bool StartSession() {
  static ULONG_PTR token = 0;
  GdiplusStartupInput input{};
  input.GdiplusVersion = 1;
  return GdiplusStartup(&token, &input, nullptr) == Ok;
}

GpImage* LoadFromMemory(const uint8_t* data, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!block) return nullptr;
  std::memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(block, TRUE, &stream) < 0) {
    GlobalFree(block);
    return nullptr;
  }
  GpImage* image = nullptr;
  if (GdipLoadImageFromStream(stream, &image) != Ok) image = nullptr;
  stream->Release();
  return image;
}

void ReadItem(GpImage* image, PROPID id) {
  UINT size = 0;
  if (GdipGetPropertyItemSize(image, id, &size) != Ok) return;
  std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
  GdipGetPropertyItem(image, id, size, reinterpret_cast<PropertyItem*>(buffer.data()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool session = StartSession();
  if (!session) return 0;
  GpImage* image = LoadFromMemory(data, size);
  if (!image) return 0;
  GUID dimension{};
  UINT frames = 0;
  if (GdipImageGetFrameDimensionsList(image, &dimension, 1) == Ok &&
      GdipImageGetFrameCount(image, &dimension, &frames) == Ok) {
    for (UINT i = 0; i < frames; ++i) {
      if (GdipImageSelectActiveFrame(image, &dimension, i) != Ok) break;
      UINT width = 0, height = 0;
      GdipGetImageWidth(image, &width);
      GdipGetImageHeight(image, &height);
      GpRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
      BitmapData locked{};
      if (GdipBitmapLockBits(reinterpret_cast<GpBitmap*>(image), &all, ImageLockModeRead, PixelFormat32bppARGB,
                             &locked) == Ok)
        GdipBitmapUnlockBits(reinterpret_cast<GpBitmap*>(image), &locked);
    }
  }
  ReadItem(image, PropertyTagFrameDelay);
  ReadItem(image, PropertyTagLoopCount);
  GdipDisposeImage(image);
  return 0;
}
