/*
 * Edits a WebP container in memory without touching the compressed pixels. An edit parses the
 * bytes into a mux, changes that mux or builds a new one from it, and assembles the result back
 * over the caller's vector. Assembly is the last step and the only one that writes to `bytes`, so
 * an earlier failure leaves them as they were. The readers, FrameCount and GetChunk, open a mux
 * the same way but discard the reason for a failure.
 */
#include "core/webp_mux_edit.h"

#include <webp/mux.h>

#include <memory>

namespace kcli {
namespace {

struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
using MuxOwner = std::unique_ptr<WebPMux, MuxDeleter>;

// The 1 makes the mux copy its input, so `bytes` can be overwritten by Assemble while the mux is
// still alive.
MuxOwner Open(const Bytes& bytes, std::string& why) {
  const WebPData data{bytes.data(), bytes.size()};
  MuxOwner mux(WebPMuxCreate(&data, 1));
  if (!mux) why = "libwebp's mux cannot read it (damaged, or not WebP)";
  return mux;
}

// The assembled buffer is libwebp's allocation: it is copied into `bytes` on success and cleared
// on both paths.
bool Assemble(WebPMux* mux, Bytes& bytes, std::string& why) {
  WebPData assembled;
  WebPDataInit(&assembled);
  const WebPMuxError error = WebPMuxAssemble(mux, &assembled);
  if (error != WEBP_MUX_OK) {
    why = "libwebp's mux could not put the file together (error " + std::to_string(error) + ")";
    WebPDataClear(&assembled);
    return false;
  }
  bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return true;
}

bool IsAnimated(WebPMux* mux) {
  uint32_t flags = 0;
  return WebPMuxGetFeatures(mux, &flags) == WEBP_MUX_OK && (flags & ANIMATION_FLAG);
}

}  // namespace

// A still has no ANMF chunk, so its count of 0 is answered as 1 through the animation flag.
int FrameCount(const Bytes& bytes) {
  std::string why;
  MuxOwner mux = Open(bytes, why);
  int frames = 0;
  if (!mux || WebPMuxNumChunks(mux.get(), WEBP_CHUNK_ANMF, &frames) != WEBP_MUX_OK) return 0;
  return IsAnimated(mux.get()) ? frames : 1;
}

bool SetLoopCount(Bytes& bytes, int loopCount, std::string& why) {
  MuxOwner mux = Open(bytes, why);
  if (!mux) return false;
  // The present parameters are read first because they are set as a whole: the background colour
  // has to go back with the new loop count.
  WebPMuxAnimParams params;
  if (!IsAnimated(mux.get()) || WebPMuxGetAnimationParams(mux.get(), &params) != WEBP_MUX_OK) {
    why = "not an animation, so it has no loop count";
    return false;
  }
  params.loop_count = loopCount;
  if (WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK) {
    why = "libwebp's mux refused the loop count " + std::to_string(loopCount);
    return false;
  }
  return Assemble(mux.get(), bytes, why);
}

bool SetDurations(Bytes& bytes, int durationMs, int first, int last, std::string& why) {
  MuxOwner mux = Open(bytes, why);
  if (!mux) return false;
  int frames = 0;
  if (!IsAnimated(mux.get()) || WebPMuxNumChunks(mux.get(), WEBP_CHUNK_ANMF, &frames) != WEBP_MUX_OK) {
    why = "not an animation, so its frames have no durations";
    return false;
  }
  // With 10 frames, 3 to 99 is accepted and cut to 3 to 10 below, whereas a first frame of 12 is
  // refused and named in the message.
  if (first < 1 || first > frames || last < first) {
    why = "it has " + std::to_string(frames) + " frames, not frame " + std::to_string(first > frames ? first : last);
    return false;
  }
  if (last > frames) last = frames;
  // The mux has no call to change a frame in place: every frame is taken out
  // (copied, since the mux owns their bytes) and put back in order.
  struct Taken {
    WebPMuxFrameInfo info;
    Bytes bitstream;
  };
  std::vector<Taken> taken(static_cast<size_t>(frames));
  for (int i = 1; i <= frames; ++i) {
    Taken& frame = taken[static_cast<size_t>(i - 1)];
    if (WebPMuxGetFrame(mux.get(), static_cast<uint32_t>(i), &frame.info) != WEBP_MUX_OK) {
      why = "frame " + std::to_string(i) + " cannot be read";
      return false;
    }
    // WebPMuxGetFrame fills a buffer that the caller must free, so it is cleared once copied. That
    // leaves `info.bitstream` empty until it is pointed at the copy before the push.
    frame.bitstream.assign(frame.info.bitstream.bytes, frame.info.bitstream.bytes + frame.info.bitstream.size);
    WebPDataClear(&frame.info.bitstream);
    if (i >= first && i <= last) frame.info.duration = durationMs;
  }
  // Deleting the first frame moves the others down, so position 1 is right each time.
  for (int i = 0; i < frames; ++i) WebPMuxDeleteFrame(mux.get(), 1);
  for (Taken& frame : taken) {
    frame.info.bitstream = {frame.bitstream.data(), frame.bitstream.size()};
    // Frames are appended in the order taken, and the 1 has the mux copy the bytes, so they need
    // not outlive `taken`.
    if (WebPMuxPushFrame(mux.get(), &frame.info, 1) != WEBP_MUX_OK) {
      why = "libwebp's mux refused a frame back";
      return false;
    }
  }
  return Assemble(mux.get(), bytes, why);
}

// Only the frame's bitstream goes into the new mux: its offsets and duration, and the file's
// metadata chunks, stay behind, and the still has the frame's size rather than the canvas's.
bool TakeFrame(Bytes& bytes, int index, std::string& why) {
  MuxOwner mux = Open(bytes, why);
  if (!mux) return false;
  WebPMuxFrameInfo frame;
  if (WebPMuxGetFrame(mux.get(), static_cast<uint32_t>(index), &frame) != WEBP_MUX_OK) {
    why = "it has no frame " + std::to_string(index);
    return false;
  }
  MuxOwner still(WebPMuxNew());
  const bool set = still && WebPMuxSetImage(still.get(), &frame.bitstream, 1) == WEBP_MUX_OK;
  // Cleared before the result is tested, so both outcomes free it; the new mux holds its own copy.
  WebPDataClear(&frame.bitstream);
  if (!set) {
    why = "libwebp's mux could not make a still of frame " + std::to_string(index);
    return false;
  }
  return Assemble(still.get(), bytes, why);
}

bool SetChunk(Bytes& bytes, const char fourcc[4], const std::optional<std::string>& data, std::string& why) {
  MuxOwner mux = Open(bytes, why);
  if (!mux) return false;
  // The four characters need not end in a zero, but the messages below use the name as a C string.
  const char name[5] = {fourcc[0], fourcc[1], fourcc[2], fourcc[3], 0};
  if (data) {
    const WebPData chunk{reinterpret_cast<const uint8_t*>(data->data()), data->size()};
    if (WebPMuxSetChunk(mux.get(), name, &chunk, 1) != WEBP_MUX_OK) {
      why = std::string("libwebp's mux refused the ") + name + " chunk";
      return false;
    }
  } else {
    const WebPMuxError error = WebPMuxDeleteChunk(mux.get(), name);
    // Removing a chunk that is not there counts as success, and the file is assembled anew all the
    // same.
    if (error != WEBP_MUX_OK && error != WEBP_MUX_NOT_FOUND) {
      why = std::string("libwebp's mux could not take out the ") + name + " chunk";
      return false;
    }
  }
  return Assemble(mux.get(), bytes, why);
}

std::optional<std::string> GetChunk(const Bytes& bytes, const char fourcc[4]) {
  std::string why;
  MuxOwner mux = Open(bytes, why);
  if (!mux) return std::nullopt;
  const char name[5] = {fourcc[0], fourcc[1], fourcc[2], fourcc[3], 0};
  WebPData chunk;
  if (WebPMuxGetChunk(mux.get(), name, &chunk) != WEBP_MUX_OK) return std::nullopt;
  // The payload still belongs to the mux, so it is copied before the mux is deleted on return. The
  // explicit size keeps zero bytes inside an ICC profile.
  return std::string(reinterpret_cast<const char*>(chunk.bytes), chunk.size);
}

}  // namespace kcli
