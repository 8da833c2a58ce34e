// A WebP file's RIFF container walked chunk by chunk, as webpinfo does: what
// it holds, and where it is cut short or damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kcli {

struct RiffChunk {
  std::string fourcc;  // "VP8 ", "ICCP", "ANMF", ...
  uint64_t offset = 0;  // of its header, from the file's start
  uint32_t size = 0;    // of its payload
  std::vector<RiffChunk> inner;  // an ANMF frame's own chunks
};

struct ContainerWalk {
  bool isWebP = false;             // "RIFF" .... "WEBP"
  std::vector<RiffChunk> chunks;   // the top-level chunks, in order
  std::vector<std::string> damage;    // what is cut short or does not add up
  std::vector<std::string> warnings;  // what readers get past
};

ContainerWalk WalkContainer(const uint8_t* bytes, size_t size);

// "VP8X 10, ICCP 3144, ANMF x3 144 (VP8L x3 72)": consecutive chunks of one
// kind counted together with their total size.
std::string DescribeChunks(const std::vector<RiffChunk>& chunks);

}  // namespace kcli
