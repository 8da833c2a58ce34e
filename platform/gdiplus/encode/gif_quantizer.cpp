// Our own 8-bit palette for GIF. Up to the palette's room, every colour keeps
// its exact value; beyond it, median cut over a 5-5-5 histogram picks the
// entries (averages of the colours they stand for) and each pixel takes the
// nearest. Alpha 0 maps to the transparent entry; any other alpha is drawn
// with its colour, opaque.
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <unordered_map>

#include "gdiplus/encode/encoders.h"

namespace gdiplus_encode {
namespace {

inline uint32_t Rgb(const uint8_t* p) { return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]; }
inline uint32_t Bin(uint32_t rgb) { return ((rgb >> 9) & 0x7C00) | ((rgb >> 6) & 0x03E0) | ((rgb >> 3) & 0x001F); }

struct BinStats {
  uint64_t count = 0;
  uint64_t sum[3] = {0, 0, 0};  // R, G, B
};

struct Box {
  std::vector<uint32_t> bins;  // histogram bins inside the box
  uint64_t count = 0;
  int longest = 0;  // channel of largest extent
  int extent = 0;
};

int Channel(uint32_t bin, int c) { return static_cast<int>((bin >> (10 - 5 * c)) & 31); }

void Measure(Box& box, const std::vector<BinStats>& hist) {
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  box.count = 0;
  for (uint32_t b : box.bins) {
    box.count += hist[b].count;
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], Channel(b, c));
      hi[c] = std::max(hi[c], Channel(b, c));
    }
  }
  box.extent = -1;
  for (int c = 0; c < 3; ++c)
    if (hi[c] - lo[c] > box.extent) {
      box.extent = hi[c] - lo[c];
      box.longest = c;
    }
}

// Split first where many pixels spread widely: that is where error is largest.
uint64_t Score(const Box& box) { return box.count * static_cast<uint64_t>(box.extent) * box.extent; }

}  // namespace

void QuantizeToPalette(const EncodeInput& in, PalettedImage& out) {
  const size_t n = static_cast<size_t>(in.width) * in.height;
  out.palette.clear();
  out.indices.assign(n, 0);
  out.transparentIndex = -1;
  bool anyTransparent = false;
  for (size_t i = 0; i < n && !anyTransparent; ++i) anyTransparent = in.bgra[i * 4 + 3] == 0;
  const size_t room = anyTransparent ? 255 : 256;

  // Exact palette when the image has few enough colours.
  std::unordered_map<uint32_t, uint8_t> exact;
  bool fits = true;
  for (size_t i = 0; i < n && fits; ++i) {
    const uint8_t* p = in.bgra + i * 4;
    if (p[3] == 0) continue;
    uint32_t rgb = Rgb(p);
    if (exact.count(rgb)) continue;
    if (exact.size() == room) {
      fits = false;
      break;
    }
    exact.emplace(rgb, static_cast<uint8_t>(exact.size()));
  }
  if (fits) {
    out.palette.resize(exact.size() * 3);
    for (const auto& [rgb, index] : exact) {
      out.palette[index * 3] = static_cast<uint8_t>(rgb >> 16);
      out.palette[index * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
      out.palette[index * 3 + 2] = static_cast<uint8_t>(rgb);
    }
    if (anyTransparent) out.transparentIndex = static_cast<int>(exact.size());
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = in.bgra + i * 4;
      out.indices[i] = p[3] == 0 ? static_cast<uint8_t>(out.transparentIndex) : exact[Rgb(p)];
    }
    if (anyTransparent) out.palette.insert(out.palette.end(), {0, 0, 0});
    return;
  }

  // Median cut: split the box with the most pixels (among those that can be
  // split) at the pixel median of its longest channel.
  std::vector<BinStats> hist(32768);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = in.bgra + i * 4;
    if (p[3] == 0) continue;
    BinStats& s = hist[Bin(Rgb(p))];
    ++s.count;
    s.sum[0] += p[2];
    s.sum[1] += p[1];
    s.sum[2] += p[0];
  }
  std::vector<Box> boxes(1);
  for (uint32_t b = 0; b < hist.size(); ++b)
    if (hist[b].count) boxes[0].bins.push_back(b);
  Measure(boxes[0], hist);
  while (boxes.size() < room) {
    int pick = -1;
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].extent > 0 && (pick < 0 || Score(boxes[i]) > Score(boxes[pick]))) pick = static_cast<int>(i);
    if (pick < 0) break;
    Box& box = boxes[pick];
    int c = box.longest;
    std::sort(box.bins.begin(), box.bins.end(),
              [c](uint32_t a, uint32_t b) { return Channel(a, c) < Channel(b, c); });
    uint64_t half = box.count / 2, seen = 0;
    size_t cut = 0;
    while (cut < box.bins.size() - 1 && seen + hist[box.bins[cut]].count <= half) seen += hist[box.bins[cut++]].count;
    if (cut == 0) cut = 1;
    // Keep bins of one channel value together so both halves shrink.
    while (cut < box.bins.size() && Channel(box.bins[cut], c) == Channel(box.bins[cut - 1], c)) ++cut;
    if (cut == box.bins.size()) {
      cut = 1;
      while (cut < box.bins.size() && Channel(box.bins[cut], c) == Channel(box.bins[0], c)) ++cut;
    }
    Box second;
    second.bins.assign(box.bins.begin() + static_cast<ptrdiff_t>(cut), box.bins.end());
    box.bins.resize(cut);
    Measure(box, hist);
    Measure(second, hist);
    boxes.push_back(std::move(second));
  }
  out.palette.resize(boxes.size() * 3);
  for (size_t i = 0; i < boxes.size(); ++i) {
    uint64_t sum[3] = {0, 0, 0}, count = 0;
    for (uint32_t b : boxes[i].bins) {
      count += hist[b].count;
      for (int c = 0; c < 3; ++c) sum[c] += hist[b].sum[c];
    }
    for (int c = 0; c < 3; ++c) out.palette[i * 3 + c] = static_cast<uint8_t>(count ? (sum[c] + count / 2) / count : 0);
  }
  // Each used bin maps to its nearest entry; a bin's colours lie within its 8-step cell.
  std::vector<int16_t> nearest(32768, -1);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = in.bgra + i * 4;
    if (p[3] == 0) continue;
    uint32_t bin = Bin(Rgb(p));
    if (nearest[bin] < 0) {
      int r = (Channel(bin, 0) << 3) | 4, g = (Channel(bin, 1) << 3) | 4, b = (Channel(bin, 2) << 3) | 4;
      int best = 0;
      int bestDistance = INT32_MAX;
      for (size_t e = 0; e < boxes.size(); ++e) {
        int dr = r - out.palette[e * 3], dg = g - out.palette[e * 3 + 1], db = b - out.palette[e * 3 + 2];
        int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < bestDistance) {
          bestDistance = d;
          best = static_cast<int>(e);
        }
      }
      nearest[bin] = static_cast<int16_t>(best);
    }
    out.indices[i] = static_cast<uint8_t>(nearest[bin]);
  }
  if (anyTransparent) {
    out.transparentIndex = static_cast<int>(boxes.size());
    out.palette.insert(out.palette.end(), {0, 0, 0});
    for (size_t i = 0; i < n; ++i)
      if (in.bgra[i * 4 + 3] == 0) out.indices[i] = static_cast<uint8_t>(out.transparentIndex);
  }
}

}  // namespace gdiplus_encode
