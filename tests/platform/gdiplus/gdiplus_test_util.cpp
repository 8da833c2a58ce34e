/*
 * Moves test pictures between a plain BGRA array, a GDI+ bitmap and a file handled by ImageMagick,
 * and measures how far two pictures differ. The array is the common form: what GDI+ or ImageMagick
 * reads ends up in it, so their results can be compared directly. ImageMagick runs as a shell
 * command and exchanges headerless RGBA through a temporary directory, so red and blue are swapped
 * on the way in and out. The GDI+ calls need a session that the caller has already started.
 */
#include "gdiplus_test_util.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "test_support.h"

namespace gdiplus_test {

// Returns null on failure; otherwise the caller owns the bitmap and releases it with
// GdipDisposeImage.
GpBitmap* MakeBitmap(const Pixels& pixels) {
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromScan0(pixels.width, pixels.height, 0, PixelFormat32bppARGB, nullptr, &bitmap) != Ok)
    return nullptr;
  BitmapData data{};
  GpRect rect{0, 0, pixels.width, pixels.height};
  if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeWrite, PixelFormat32bppARGB, &data) != Ok) {
    GdipDisposeImage(bitmap);
    return nullptr;
  }
  // Rows are copied one by one because Stride can exceed width * 4; the signed offset also holds
  // for a negative Stride.
  for (int y = 0; y < pixels.height; ++y)
    std::memcpy(static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                pixels.bgra.data() + static_cast<size_t>(y) * pixels.width * 4, static_cast<size_t>(pixels.width) * 4);
  GdipBitmapUnlockBits(bitmap, &data);
  return bitmap;
}

Pixels ReadPixels(GpImage* image) {
  Pixels out;
  UINT w = 0, h = 0;
  if (GdipGetImageWidth(image, &w) != Ok || GdipGetImageHeight(image, &h) != Ok) return out;
  BitmapData data{};
  GpRect rect{0, 0, static_cast<INT>(w), static_cast<INT>(h)};
  if (GdipBitmapLockBits(static_cast<GpBitmap*>(image), &rect, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok)
    return out;
  // The size is set only after the lock succeeds, so a failed read gives a 0 x 0 picture and not a
  // size without pixels.
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.bgra.resize(static_cast<size_t>(w) * h * 4);
  for (UINT y = 0; y < h; ++y)
    std::memcpy(out.bgra.data() + static_cast<size_t>(y) * w * 4,
                static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride, static_cast<size_t>(w) * 4);
  GdipBitmapUnlockBits(static_cast<GpBitmap*>(image), &data);
  return out;
}

int MaxDifference(const Pixels& a, const Pixels& b) {
  // 1000 lies above 255, the largest real channel difference, so a size mismatch exceeds whatever
  // tolerance a caller would use. Two empty pictures give 0.
  if (a.width != b.width || a.height != b.height || a.bgra.size() != b.bgra.size()) return 1000;
  int worst = 0;
  for (size_t i = 0; i < a.bgra.size(); ++i) {
    int d = a.bgra[i] > b.bgra[i] ? a.bgra[i] - b.bgra[i] : b.bgra[i] - a.bgra[i];
    if (d > worst) worst = d;
  }
  return worst;
}

int MaxVisibleDifference(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height || a.bgra.size() != b.bgra.size()) return 1000;
  int worst = 0;
  for (size_t i = 0; i < a.bgra.size(); i += 4) {
    // A pixel transparent in only one picture is still compared in all four channels, colour
    // included.
    if (a.bgra[i + 3] == 0 && b.bgra[i + 3] == 0) continue;
    for (size_t c = 0; c < 4; ++c) {
      int d = a.bgra[i + c] > b.bgra[i + c] ? a.bgra[i + c] - b.bgra[i + c] : b.bgra[i + c] - a.bgra[i + c];
      if (d > worst) worst = d;
    }
  }
  return worst;
}

Pixels Gradient(int width, int height, bool alpha) {
  Pixels p;
  p.width = width;
  p.height = height;
  p.bgra.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.bgra.data() + (static_cast<size_t>(y) * width + x) * 4;
      // Blue runs from 0 at the left edge to 255 at the right; a width of 1 divides by 1 and gives
      // 0.
      px[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      px[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      // Red wraps, so it has sharp steps that the two smooth channels lack: x = 40, y = 0 gives
      // 280 & 0xFF = 24.
      px[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
      // Every third diagonal is fully transparent and the others range from 64 to 255; x = 1, y =
      // 0 gives 64 + 11 = 75.
      px[3] = alpha ? static_cast<uint8_t>((x + y) % 3 == 0 ? 0 : 64 + (x * 11 + y) % 192) : 255;
    }
  return p;
}

namespace {
// Quotes a path for the shell; the path itself must not contain a single quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }
}  // namespace

std::vector<Pixels> ReadWithImageMagick(const std::string& path, bool coalesce) {
  std::vector<Pixels> frames;
  kestrin_test::TempDir dir;
  std::string sizes = dir.File("sizes.txt"), raw = dir.File("frames.rgba");
  std::string source = Quote(path);
  // ImageMagick exits non-zero on a frame lying wholly outside the canvas, yet
  // writes every frame; the output is taken when its size is exactly what the
  // frame list says.
  kestrin_test::Run("/usr/bin/convert " + source + (coalesce ? " -coalesce" : "") + " -format '%w %h\\n' info:- > " +
                    Quote(sizes) + " 2>/dev/null");
  kestrin_test::Run("/usr/bin/convert " + source + (coalesce ? " -coalesce" : "") + " -depth 8 rgba:" + Quote(raw) +
                    " 2>/dev/null");
  if (!kestrin_test::PathExists(sizes) || !kestrin_test::PathExists(raw)) return frames;
  std::vector<uint8_t> text = kestrin_test::ReadBytes(sizes);
  std::vector<uint8_t> bytes = kestrin_test::ReadBytes(raw);
  std::string list(text.begin(), text.end());
  size_t offset = 0;
  int w = 0, h = 0, consumed = 0;
  const char* cursor = list.c_str();
  // %n is not counted in sscanf's result, so 2 means both numbers were read. It tells how far to
  // advance, and the next %d skips the line break.
  while (std::sscanf(cursor, "%d %d%n", &w, &h, &consumed) == 2) {
    cursor += consumed;
    size_t n = static_cast<size_t>(w) * h * 4;
    if (offset + n > bytes.size()) return {};
    Pixels p;
    p.width = w;
    p.height = h;
    p.bgra.resize(n);
    for (size_t i = 0; i < n; i += 4) {  // R, G, B, A to B, G, R, A
      p.bgra[i] = bytes[offset + i + 2];
      p.bgra[i + 1] = bytes[offset + i + 1];
      p.bgra[i + 2] = bytes[offset + i];
      p.bgra[i + 3] = bytes[offset + i + 3];
    }
    offset += n;
    frames.push_back(std::move(p));
  }
  // Bytes left over mean the size list and the pixel data disagree, so no frame is trusted.
  if (offset != bytes.size()) return {};
  return frames;
}

bool WriteWithImageMagick(const Pixels& pixels, const std::string& path, const std::string& options) {
  kestrin_test::TempDir dir;
  std::vector<uint8_t> rgba(pixels.bgra.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = pixels.bgra[i + 2];
    rgba[i + 1] = pixels.bgra[i + 1];
    rgba[i + 2] = pixels.bgra[i];
    rgba[i + 3] = pixels.bgra[i + 3];
  }
  std::string raw = dir.File("in.rgba");
  kestrin_test::WriteBytes(raw, rgba);
  // A last option ending in ':' names the output coder ("PNG8:") and goes in front of the path.
  std::string settings = options, coder;
  size_t space = settings.find_last_of(' ');
  std::string last = space == std::string::npos ? settings : settings.substr(space + 1);
  // "-colors 16 PNG8:" splits into the settings "-colors 16" and the coder "PNG8:", while "BMP3:"
  // alone leaves the settings empty.
  if (!last.empty() && last.back() == ':') {
    coder = last;
    settings.resize(space == std::string::npos ? 0 : space);
  }
  return kestrin_test::Run("/usr/bin/convert -size " + std::to_string(pixels.width) + "x" +
                           std::to_string(pixels.height) + " -depth 8 rgba:" + Quote(raw) + " " + settings + " " +
                           coder + Quote(path) + " 2>/dev/null");
}

bool EncoderClsid(const char16_t* mimeType, CLSID& clsid) {
  UINT count = 0, size = 0;
  if (GdipGetImageEncodersSize(&count, &size) != Ok || size == 0) return false;
  // The size is in bytes and covers the strings after the array too, so it is more than count
  // entries. MimeType points into this block, which must outlive the search.
  std::vector<uint8_t> block(size);
  auto* list = reinterpret_cast<ImageCodecInfo*>(block.data());
  if (GdipGetImageEncoders(count, size, list) != Ok) return false;
  for (UINT i = 0; i < count; ++i)
    if (std::u16string(list[i].MimeType) == mimeType) {
      clsid = list[i].Clsid;
      return true;
    }
  return false;
}

}  // namespace gdiplus_test
