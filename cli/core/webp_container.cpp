/*
 * Walks the RIFF chunks of a WebP file held in memory and words the result as one line.
 * WalkContainer checks the 12-byte header and settles where the walk ends; WalkChunks then lists
 * the chunks, going one level down into animation frames. Damage is recorded as text beside
 * whatever chunks were found, so a broken file still yields a partial list. DescribeChunks takes
 * such a list and folds its runs.
 */
#include "core/webp_container.h"

#include <cstring>

namespace kcli {
namespace {

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

constexpr size_t kChunkHeader = 8;
constexpr size_t kFrameHeader = 16;  // an ANMF payload's offsets, size, duration and flags

// The chunks of bytes [begin, end), each padded to an even size.
void WalkChunks(const uint8_t* bytes, uint64_t begin, uint64_t end, std::vector<RiffChunk>& chunks,
                std::vector<std::string>& damage, bool nested) {
  uint64_t at = begin;
  while (at < end) {
    if (end - at < kChunkHeader) {
      damage.push_back("a chunk header at offset " + std::to_string(at) + " is cut short");
      return;
    }
    RiffChunk chunk;
    chunk.fourcc.assign(reinterpret_cast<const char*>(bytes + at), 4);
    chunk.offset = at;
    chunk.size = LittleEndian32(bytes + at + 4);
    const uint64_t payload = at + kChunkHeader;
    // An odd payload is followed by one pad byte that its size leaves out: 5 bytes occupy 6.
    const uint64_t padded = uint64_t{chunk.size} + (chunk.size & 1);
    // Compared with what remains, which the header check above keeps from going below zero. The
    // chunk is still listed with its claimed size, but the walk stops, as the next header cannot
    // be located.
    if (uint64_t{chunk.size} > end - payload) {
      damage.push_back("the " + chunk.fourcc + " chunk at offset " + std::to_string(at) + " claims " +
                       std::to_string(chunk.size) + " bytes; " + std::to_string(end - payload) + " are there");
      chunks.push_back(std::move(chunk));
      return;
    }
    // A frame's own chunks start after its fixed fields: a 40-byte payload leaves 24 bytes to
    // walk. Nested walks do not descend again.
    if (!nested && chunk.fourcc == "ANMF") {
      if (chunk.size < kFrameHeader)
        damage.push_back("the ANMF chunk at offset " + std::to_string(at) + " is too small for a frame");
      else
        WalkChunks(bytes, payload + kFrameHeader, payload + chunk.size, chunk.inner, damage, true);
    }
    chunks.push_back(std::move(chunk));
    // A last chunk without its pad byte ends the walk quietly instead of stepping past the end.
    at = payload + padded > end ? end : payload + padded;
  }
}

}  // namespace

ContainerWalk WalkContainer(const uint8_t* bytes, size_t size) {
  ContainerWalk walk;
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WEBP", 4) != 0) return walk;
  walk.isWebP = true;
  // The RIFF size leaves out the tag and the size field itself, so a stored 100 means a file of
  // 108 bytes. A total under 12 gives the walk nothing to do and is reported as a container
  // without chunks.
  const uint64_t declared = uint64_t{LittleEndian32(bytes + 4)} + 8;
  uint64_t end = declared;
  if (declared > size) {
    walk.damage.push_back("the file ends after " + std::to_string(size) + " bytes; its header promises " +
                          std::to_string(declared));
    end = size;
  } else if (declared < size) {
    walk.warnings.push_back(std::to_string(size - declared) + " bytes after the end of the container");
  }
  WalkChunks(bytes, 12, end, walk.chunks, walk.damage, false);
  if (walk.chunks.empty()) walk.damage.push_back("the container holds no chunk");
  return walk;
}

std::string DescribeChunks(const std::vector<RiffChunk>& chunks) {
  std::string text;
  for (size_t i = 0; i < chunks.size();) {
    size_t j = i;
    uint64_t total = 0;
    std::vector<RiffChunk> inner;
    for (; j < chunks.size() && chunks[j].fourcc == chunks[i].fourcc; ++j) {
      total += chunks[j].size;
      inner.insert(inner.end(), chunks[j].inner.begin(), chunks[j].inner.end());
    }
    std::string name = chunks[i].fourcc;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!text.empty()) text += ", ";
    text += name + (j - i > 1 ? " x" + std::to_string(j - i) : "") + " " + std::to_string(total);
    // A frame's chunks, counted over every frame in the run, by kind.
    std::vector<RiffChunk> byKind;
    // Each chunk goes in after the last of its kind, and kinds keep the order of first appearance:
    // ALPH, VP8, ALPH, VP8 becomes ALPH, ALPH, VP8, VP8, which the recursive call folds into two
    // runs.
    for (const RiffChunk& chunk : inner) {
      size_t at = 0;
      while (at < byKind.size() && byKind[at].fourcc != chunk.fourcc) ++at;
      size_t last = at;
      while (last < byKind.size() && byKind[last].fourcc == chunk.fourcc) ++last;
      byKind.insert(byKind.begin() + static_cast<long>(last), chunk);
    }
    if (!byKind.empty()) text += " (" + DescribeChunks(byKind) + ")";
    i = j;
  }
  return text;
}

}  // namespace kcli
