// BitBlt, StretchBlt and AlphaBlend between the screen, windows and memory DCs.
#include <algorithm>
#include <vector>

#include "gdi/dc_surfaces.h"
#include "gdi/gdi.h"

using platform_gdi::Box;
using platform_gdi::PixelBlock;
using platform_gdi::Surface;
using platform_x11::PixelLayout;
using platform_x11::PixelRows;

namespace {

// Keeps a sum worked out in 64 bits within int: past the largest int it gives the largest int, not
// a wrapped negative.
int Clamped(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

bool IsCopy(DWORD rasterOperation) { return (rasterOperation & ~CAPTUREBLT) == SRCCOPY; }

// Rounds to the nearest whole number: 128 * 128 = 16384 gives (16384 + 127) / 255 = 64.
uint32_t Div255(uint32_t v) { return (v + 127) / 255; }

// For each destination column (or row) of the drawn part, the source column
// nearest to its centre, or -1 outside the source part that was read.
std::vector<int> NearestSamples(int drawnStart, int drawnCount, int destinationStart, int destinationSize,
                                int sourceSize, int readStart, int readCount) {
  std::vector<int> samples(static_cast<size_t>(drawnCount));
  for (int i = 0; i < drawnCount; ++i) {
    const long long offset = static_cast<long long>(drawnStart) + i - destinationStart;
    // The centre of a destination pixel lies at offset + 0.5; doubling above and below the line
    // keeps this in whole numbers. Enlarging 2 pixels to 4 gives 2/8, 6/8, 10/8 and 14/8, so 0, 0,
    // 1, 1; shrinking 4 to 2 gives 1 and 3. Taking off readStart makes the result an index into
    // the block that was read, so a column clipped off the left comes out negative and turns into
    // -1.
    const long long source = (2 * offset + 1) * sourceSize / (2LL * destinationSize) - readStart;
    samples[static_cast<size_t>(i)] = source >= 0 && source < readCount ? static_cast<int>(source) : -1;
  }
  return samples;
}

// The source rectangle as read (clipped to the source; outside it, black)
// and scaled to the drawn part of the destination rectangle.
bool ReadScaled(Surface& from, int sourceX, int sourceY, int sourceWidth, int sourceHeight, const Box& drawn,
                int x, int y, int width, int height, PixelBlock& scaled) {
  const Box read = platform_gdi::Intersect(platform_gdi::MakeBox(sourceX, sourceY, sourceWidth, sourceHeight),
                                           from.bounds());
  PixelBlock source;
  if (!scaled.Allocate(drawn.width(), drawn.height())) return false;
  // A source rectangle wholly outside still succeeds and paints black.
  if (read.empty()) {
    platform_x11::FillBlack(scaled.rows(), drawn.width(), drawn.height());
    return true;
  }
  if (!source.Allocate(read.width(), read.height()) ||
      !from.Read(read.x0, read.y0, read.width(), read.height(), source.rows()))
    return false;
  const std::vector<int> columns =
      NearestSamples(drawn.x0, drawn.width(), x, width, sourceWidth, read.x0 - sourceX, read.width());
  const std::vector<int> rows =
      NearestSamples(drawn.y0, drawn.height(), y, height, sourceHeight, read.y0 - sourceY, read.height());
  const PixelRows in = source.rows(), out = scaled.rows();
  static const uint8_t kBlack[4] = {0, 0, 0, 255};
  for (int row = 0; row < drawn.height(); ++row)
    for (int column = 0; column < drawn.width(); ++column) {
      const int u = columns[static_cast<size_t>(column)], v = rows[static_cast<size_t>(row)];
      const uint8_t* pixel = (u < 0 || v < 0) ? kBlack : in.At(u, v);
      std::copy(pixel, pixel + 4, out.At(column, row));
    }
  return true;
}

}  // namespace

PLATFORM_API BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                                int sourceY, DWORD rasterOperation) {
  if (!IsCopy(rasterOperation) || width < 0 || height < 0) return FALSE;
  Surface from, to;
  if (!from.Open(source) || !to.Open(destination)) return FALSE;
  // Only what lands on the destination is read.
  const Box drawn = platform_gdi::Intersect(platform_gdi::MakeBox(x, y, width, height), to.bounds());
  if (drawn.empty()) return TRUE;
  // Clipping the destination moves the source start by the same amount: x = -10 clipped to 0 reads
  // from sourceX + 10. The sum is taken in 64 bits, as it may not fit an int.
  const int readX = Clamped(static_cast<long long>(sourceX) + drawn.x0 - x);
  const int readY = Clamped(static_cast<long long>(sourceY) + drawn.y0 - y);

  if (to.isMemory()) {
    PixelRows rows;
    platform_gdi::RowsOf(*to.dib(), rows);
    PixelRows target = rows.Offset(drawn.x0, drawn.y0);
    // Between 32-bit bitmaps all four bytes move; from the screen the fourth is 0.
    if (from.isMemory() && target.layout == PixelLayout::kBgrx) target.layout = PixelLayout::kBgra;
    return from.Read(readX, readY, drawn.width(), drawn.height(), target);
  }
  const Box read = platform_gdi::MakeBox(readX, readY, drawn.width(), drawn.height());
  const Box readInside = platform_gdi::Intersect(read, from.bounds());
  // Rows can be handed over in place only when the whole rectangle lies in the source bitmap;
  // otherwise the offset rows would reach beyond it. Intersect can only shrink a box, so equal
  // width and height prove that nothing was cut.
  if (from.isMemory() && readInside.width() == read.width() && readInside.height() == read.height()) {
    PixelRows rows;
    platform_gdi::RowsOf(*from.dib(), rows);
    return to.Write(drawn.x0, drawn.y0, drawn.width(), drawn.height(), rows.Offset(readX, readY));
  }
  PixelBlock block;
  return block.Allocate(drawn.width(), drawn.height()) &&
         from.Read(readX, readY, drawn.width(), drawn.height(), block.rows()) &&
         to.Write(drawn.x0, drawn.y0, drawn.width(), drawn.height(), block.rows());
}

PLATFORM_API BOOL WINAPI StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                                    int sourceY, int sourceWidth, int sourceHeight, DWORD rasterOperation) {
  if (!IsCopy(rasterOperation) || width < 0 || height < 0 || sourceWidth < 0 || sourceHeight < 0) return FALSE;
  // Equal sizes need no sampling, so BitBlt's shorter paths serve.
  if (width == sourceWidth && height == sourceHeight)
    return BitBlt(destination, x, y, width, height, source, sourceX, sourceY, rasterOperation);
  Surface from, to;
  if (!from.Open(source) || !to.Open(destination)) return FALSE;
  const Box drawn = platform_gdi::Intersect(platform_gdi::MakeBox(x, y, width, height), to.bounds());
  // Nothing to draw counts as success. This also keeps a zero width or height from NearestSamples,
  // which divides by them.
  if (drawn.empty() || sourceWidth == 0 || sourceHeight == 0) return TRUE;
  PixelBlock scaled;
  return ReadScaled(from, sourceX, sourceY, sourceWidth, sourceHeight, drawn, x, y, width, height, scaled) &&
         to.Write(drawn.x0, drawn.y0, drawn.width(), drawn.height(), scaled.rows());
}

PLATFORM_API BOOL WINAPI AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                                    int sourceY, int sourceWidth, int sourceHeight, BLENDFUNCTION blend) {
  // Only source-over is accepted, with a constant alpha and, if asked for, the pixels' own.
  if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0) return FALSE;
  if (width < 0 || height < 0 || sourceWidth < 0 || sourceHeight < 0) return FALSE;
  Surface from, to;
  if (!from.Open(source) || !to.Open(destination) || !from.isMemory()) return FALSE;
  const bool perPixelAlpha = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  // Per-pixel alpha is the fourth byte of a pixel, so the bitmap must have 32 bits.
  if (perPixelAlpha && from.dib()->bitsPerPixel != 32) return FALSE;
  const Box sourceBox = platform_gdi::MakeBox(sourceX, sourceY, sourceWidth, sourceHeight);
  const Box sourceInside = platform_gdi::Intersect(sourceBox, from.bounds());
  // Unlike StretchBlt, which fills with black, a source rectangle that reaches past the bitmap
  // fails the call.
  if (sourceInside.x0 != sourceBox.x0 || sourceInside.y0 != sourceBox.y0 || sourceInside.x1 != sourceBox.x1 ||
      sourceInside.y1 != sourceBox.y1)
    return FALSE;
  const Box drawn = platform_gdi::Intersect(platform_gdi::MakeBox(x, y, width, height), to.bounds());
  if (drawn.empty() || sourceWidth == 0 || sourceHeight == 0) return TRUE;

  PixelBlock over, under;
  if (!ReadScaled(from, sourceX, sourceY, sourceWidth, sourceHeight, drawn, x, y, width, height, over) ||
      !under.Allocate(drawn.width(), drawn.height()) ||
      !to.Read(drawn.x0, drawn.y0, drawn.width(), drawn.height(), under.rows()))
    return FALSE;
  const uint32_t constant = blend.SourceConstantAlpha;
  for (size_t i = 0; i < over.bytes.size(); i += 4) {
    const uint8_t* s = &over.bytes[i];
    uint8_t* d = &under.bytes[i];
    if (perPixelAlpha) {
      uint32_t scaled[4];
      // The source colours are taken as already multiplied by their alpha, so only the constant is
      // applied. With constant 128, colour 200 and alpha 200 both become 100; keep is 155, and a
      // destination of 100 adds Div255(15500) = 61, giving 161.
      for (int c = 0; c < 4; ++c) scaled[c] = constant == 255 ? s[c] : Div255(s[c] * constant);
      const uint32_t keep = 255 - scaled[3];
      // The limit matters where a colour is larger than its alpha: 255 with alpha 0 over 200 would
      // sum to 455 and wrap in a byte.
      for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, scaled[c] + Div255(d[c] * keep)));
    } else {
      // The weights add up to 255, so the result needs no limit: 200 over 100 at constant 128 is
      // (25600 + 12700 + 127) / 255 = 150.
      for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(Div255(s[c] * constant + d[c] * (255 - constant)));
    }
  }
  return to.Write(drawn.x0, drawn.y0, drawn.width(), drawn.height(), under.rows());
}
