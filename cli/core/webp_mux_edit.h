// Changes to a WebP file's container that need no re-encoding, through
// libwebp's mux: the loop count, frame durations, one frame as a still, and
// the ICCP, EXIF and XMP chunks. Each works on the file's bytes in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kcli {

using Bytes = std::vector<uint8_t>;

// Each returns false with the reason in `why`; `bytes` is changed only on success.
bool SetLoopCount(Bytes& bytes, int loopCount, std::string& why);

// Frames first to last (1-based, inclusive) shown for `durationMs`.
bool SetDurations(Bytes& bytes, int durationMs, int first, int last, std::string& why);

// Frame `index` (1-based) as a still of its own, as webpmux -get frame has it.
bool TakeFrame(Bytes& bytes, int index, std::string& why);

// The chunk "ICCP", "EXIF" or "XMP " set to `data`, or removed when it is nullopt.
bool SetChunk(Bytes& bytes, const char fourcc[4], const std::optional<std::string>& data, std::string& why);

// The chunk's payload, or nullopt when the file has none.
std::optional<std::string> GetChunk(const Bytes& bytes, const char fourcc[4]);

// The number of frames (1 for a still), or 0 when the mux cannot read it.
int FrameCount(const Bytes& bytes);

}  // namespace kcli
