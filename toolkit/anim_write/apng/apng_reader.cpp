/*
 * Walks an APNG's chunks in file order, keeping only the current frame's data in memory. Both
 * passes share one buffered reader, whose skips cost no I/O until the next read. The outline pass
 * looks at chunk headers and the canvas size; the frame pass gathers IDAT and fdAT data behind
 * each fcTL and hands the sink a rebuilt PNG once the next fcTL or IEND shows the frame is
 * complete. Header, palette and transparency must therefore come before that closing chunk to
 * reach the frame's PNG.
 */
#include "anim_write/apng/apng_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "anim_write/apng/png_chunks.h"
#include "frame/diagnostics.h"
#include "frame/try_allocate.h"
#include "kernel/byte_order.h"
#include "kernel/files.h"
#include "frame/non_copyable.h"

namespace kestrin {
namespace {

using platform::LoadBe16;
using platform::LoadBe32;
using platform::StoreBe32;

// Sequential reads through a buffer of its own; skips seek past what is not needed.
class ChunkFileReader : NonCopyable {
 public:
  explicit ChunkFileReader(const WCHAR* path)
      : file_(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {
    LARGE_INTEGER size{};
    // A failed open or size query leaves size_ at -1, which is what ok() tests; the destructor
    // still closes a handle whose size could not be read.
    if (file_ != INVALID_HANDLE_VALUE && GetFileSizeEx(file_, &size)) size_ = size.QuadPart;
  }
  ~ChunkFileReader() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }

  bool ok() const { return file_ != INVALID_HANDLE_VALUE && size_ >= 0; }
  int64_t size() const { return size_; }
  int64_t position() const { return position_; }

  // False when the file ends first.
  bool Read(uint8_t* out, uint64_t count) {
    // Each turn serves what the buffer holds at position_, or else reads from the file: directly
    // for 64 KB or more, through a refill for less. A count of 0 succeeds without touching the
    // file or `out`.
    while (count > 0) {
      if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_) {
        uint64_t available = static_cast<uint64_t>(bufferStart_ + bufferLength_ - position_);
        uint64_t take = std::min(available, count);
        std::memcpy(out, buffer_ + (position_ - bufferStart_), take);
        out += take;
        count -= take;
        position_ += static_cast<int64_t>(take);
        continue;
      }
      if (!SeekTo(position_)) return false;
      if (count >= sizeof buffer_) {
        // Large data goes straight into the caller's memory.
        DWORD want = static_cast<DWORD>(std::min<uint64_t>(count, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file_, out, want, &got, nullptr) || got == 0) return false;
        filePosition_ += got;
        position_ += got;
        out += got;
        count -= got;
        bufferLength_ = 0;
        continue;
      }
      DWORD got = 0;
      if (!ReadFile(file_, buffer_, sizeof buffer_, &got, nullptr) || got == 0) return false;
      // SeekTo has just made filePosition_ equal position_, so the refilled buffer begins exactly
      // at the next byte wanted.
      bufferStart_ = filePosition_;
      bufferLength_ = got;
      filePosition_ += got;
    }
    return true;
  }

  // Moves only the logical position, so skipping past the end is noticed by the next Read that
  // wants bytes. The cap at half the int64_t range keeps later additions to the position from
  // overflowing.
  void Skip(uint64_t count) {
    position_ = static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(position_) + count, INT64_MAX / 2));
  }

 private:
  bool SeekTo(int64_t position) {
    // After a refill the descriptor stands at the buffer's end, so plain sequential reading needs
    // no seek call.
    if (position == filePosition_) return true;
    LARGE_INTEGER distance{};
    distance.QuadPart = position;
    if (!SetFilePointerEx(file_, distance, nullptr, FILE_BEGIN)) return false;
    filePosition_ = position;
    bufferLength_ = 0;
    return true;
  }

  HANDLE file_;
  int64_t size_ = -1;
  int64_t position_ = 0;      // where the next Read starts
  int64_t filePosition_ = 0;  // the descriptor's offset
  int64_t bufferStart_ = 0;
  int64_t bufferLength_ = 0;
  uint8_t buffer_[64 * 1024];
};

bool TypeIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Reads a whole data field; false when memory or the file runs out.
bool ReadData(ChunkFileReader& reader, uint32_t length, std::vector<uint8_t>& out) {
  if (!TryAllocate([&] { out.resize(length); })) return false;
  return reader.Read(out.data(), length);
}

// Grows `out` first and reads into the new tail. When the read fails the tail stays in place, so
// the caller must give up the gathered data.
bool AppendData(ChunkFileReader& reader, uint64_t length, std::vector<uint8_t>& out) {
  const size_t old = out.size();
  if (!TryAllocate([&] { out.resize(old + length); })) return false;
  return reader.Read(out.data() + old, length);
}

}  // namespace

ApngFrameControl ParseFrameControl(std::span<const uint8_t, 26> data) {
  ApngFrameControl control;
  control.width = LoadBe32(&data[4]);
  control.height = LoadBe32(&data[8]);
  control.x = LoadBe32(&data[12]);
  control.y = LoadBe32(&data[16]);
  control.delayNumerator = LoadBe16(&data[20]);
  control.delayDenominator = LoadBe16(&data[22]);
  control.disposeOp = data[24];
  control.blendOp = data[25];
  return control;
}

uint64_t FrameDelayMs(uint16_t numerator, uint16_t denominator, uint16_t defaultDenominator) {
  // With 1/0 and a default of 0 the divisor is 100, giving 10 ms; 1/30 gives 33 ms.
  uint64_t divisor = denominator != 0 ? denominator : defaultDenominator != 0 ? defaultDenominator : 100;
  return uint64_t{numerator} * 1000 / divisor;
}

ApngOutline ReadApngOutline(const WCHAR* path) {
  ApngOutline outline;
  ChunkFileReader reader(path);
  if (!reader.ok()) return outline;
  reader.Skip(8);
  uint8_t header[8];
  bool imageData = false;
  while (reader.Read(header, sizeof header)) {
    // Data plus the 4 CRC bytes, in 64 bits so that a length near 2^32 does not wrap. The IHDR
    // test for 12 below thus means at least 8 data bytes, enough for both sides.
    uint64_t rest = uint64_t{LoadBe32(header)} + 4;
    if (TypeIs(header + 4, "fcTL")) {
      // Image data before the first frame control is the default image only.
      if (outline.frameControls++ == 0) outline.hiddenImage = imageData;
    } else if (TypeIs(header + 4, "IDAT")) {
      imageData = true;
    } else if (TypeIs(header + 4, "IHDR") && rest >= 12) {
      uint8_t size[8];
      if (!reader.Read(size, sizeof size)) break;
      outline.width = LoadBe32(size);
      outline.height = LoadBe32(size + 4);
      rest -= sizeof size;
    }
    reader.Skip(rest);
  }
  return outline;
}

int64_t CountFrameControls(const WCHAR* path) { return ReadApngOutline(path).frameControls; }

ApngPassEnd ReadApngFrames(const WCHAR* path, ApngFrameSink& sink) {
  ChunkFileReader reader(path);
  if (!reader.ok()) return ApngPassEnd::CannotOpen;
  reader.Skip(8);

  std::vector<uint8_t> ihdrTemplate;
  CarriedPngChunks carried;
  std::vector<uint8_t> frameData;
  ApngFrame frame;
  bool frameOpen = false;
  bool canvasKnown = false;

  auto emit = [&] {
    // Without room for it the sink gets no PNG, and reports a frame it cannot decode.
    if (!TryAllocate([&] { frame.png = BuildFramePng(ihdrTemplate, carried, frameData); })) frame.png.clear();
    // The same frame object serves the whole pass and its PNG is released right after the call, so
    // a sink must copy or move out what it keeps.
    sink.OnFrame(frame);
    frame.png.clear();
    frame.png.shrink_to_fit();
  };

  for (;;) {
    uint8_t lengthBytes[4];
    if (!reader.Read(lengthBytes, 4)) return ApngPassEnd::EndOfFile;
    const uint32_t length = LoadBe32(lengthBytes);
    // For the first chunk, 8 signature bytes and 4 length bytes have been consumed, so this is 13.
    const int64_t position = reader.position() + 1;  // of the type field, 1-based
    // Checked before anything is allocated, so a claimed length can't ask for more memory than the
    // file has bytes. Data that passes here but still runs out is caught through dataRead.
    if (int64_t{length} > reader.size() - reader.position() - 1) {
      DIAGNOSTIC_LINE("Invalid chunk size at position " + std::to_string(position));
      return ApngPassEnd::Malformed;
    }
    uint8_t type[4];
    if (!reader.Read(type, 4)) return ApngPassEnd::EndOfFile;

    bool dataRead = true;
    if (TypeIs(type, "IHDR")) {
      dataRead = ReadData(reader, length, ihdrTemplate);
    } else if (TypeIs(type, "PLTE") || TypeIs(type, "tRNS")) {
      bool palette = TypeIs(type, "PLTE");
      dataRead = ReadData(reader, length, palette ? carried.palette : carried.transparency);
      (palette ? carried.hasPalette : carried.hasTransparency) = dataRead;
    } else if (TypeIs(type, "fcTL")) {
      if (length != 26) {
        DIAGNOSTIC_LINE("Invalid fcTL chunk size.");
        return ApngPassEnd::Malformed;
      }
      // Without a header there is nowhere to put the frame's size.
      if (ihdrTemplate.size() < 8) {
        DIAGNOSTIC_LINE("fcTL chunk before a complete IHDR chunk.");
        return ApngPassEnd::Malformed;
      }
      // The previous frame goes out before its control fields and the template's size are
      // overwritten. An fcTL with no image data behind it yields no frame.
      if (frameOpen && !frameData.empty()) emit();
      uint8_t data[26];
      dataRead = reader.Read(data, sizeof data);
      if (dataRead) {
        frame.control = ParseFrameControl(std::span<const uint8_t, 26>(data, 26));
        if (!canvasKnown) {
          frame.canvasWidth = static_cast<uint16_t>(frame.control.width);
          frame.canvasHeight = static_cast<uint16_t>(frame.control.height);
          canvasKnown = true;
        }
        // Only the size is patched; the remaining IHDR bytes, such as bit depth and colour type,
        // carry over to every frame.
        StoreBe32(&ihdrTemplate[0], frame.control.width);
        StoreBe32(&ihdrTemplate[4], frame.control.height);
        frameOpen = true;
        // Also discards IDAT data gathered before the first fcTL, so a hidden default image never
        // becomes part of a frame.
        frameData.clear();
      }
    } else if (TypeIs(type, "IDAT")) {
      dataRead = AppendData(reader, length, frameData);
    } else if (TypeIs(type, "fdAT")) {
      if (length < 4) {
        DIAGNOSTIC_LINE("Invalid fdAT chunk size at position " + std::to_string(position));
        return ApngPassEnd::Malformed;
      }
      reader.Skip(4);  // sequence number
      // Without its sequence number an fdAT holds the same kind of data as an IDAT, so both append
      // to one buffer that becomes a single IDAT.
      dataRead = AppendData(reader, length - 4u, frameData);
    } else if (TypeIs(type, "IEND")) {
      // No fcTL follows the last frame, so it is emitted here.
      if (frameOpen && !frameData.empty()) emit();
      return ApngPassEnd::Finished;
    } else {
      reader.Skip(length);
    }
    if (!dataRead) {
      // The data runs past the end of the file (or past the memory there is).
      DIAGNOSTIC_LINE("Invalid chunk size at position " + std::to_string(position));
      return ApngPassEnd::Malformed;
    }
    reader.Skip(4);  // CRC
    if (!sink.AfterChunk()) return ApngPassEnd::Stopped;
  }
}

}  // namespace kestrin
