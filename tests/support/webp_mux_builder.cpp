/*
 * Encodes each frame as a lossless WebP, pushes it into a libwebp mux and assembles the result
 * into one animated file. A single ok flag carries the first failure past the remaining steps, so
 * the cleanup at the end runs on success and failure alike.
 */
#include "webp_mux_builder.h"

#include <webp/encode.h>
#include <webp/mux.h>

namespace kestrin_test::mux {

std::vector<uint8_t> Assemble(const std::vector<Frame>& frames, uint32_t canvasWidth, uint32_t canvasHeight) {
  std::vector<uint8_t> result;
  WebPMux* mux = WebPMuxNew();
  if (!mux) return result;
  bool ok = true;
  for (size_t i = 0; i < frames.size() && ok; ++i) {
    const Frame& f = frames[i];
    uint8_t* encoded = nullptr;
    // Reads height rows of width * 4 bytes, so rgba must hold at least that many.
    const size_t size = WebPEncodeLosslessRGBA(f.rgba.data(), static_cast<int>(f.width), static_cast<int>(f.height),
                                               static_cast<int>(f.width * 4), &encoded);
    WebPMuxFrameInfo frame = {};
    frame.bitstream = WebPData{encoded, size};
    frame.x_offset = f.x;
    frame.y_offset = f.y;
    frame.duration = f.durationMs;
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = WEBP_MUX_NO_BLEND;
    // The last argument makes the mux copy the bitstream, which is why encoded can be freed right
    // after.
    ok = size > 0 && WebPMuxPushFrame(mux, &frame, 1) == WEBP_MUX_OK;
    WebPFree(encoded);
  }
  WebPMuxAnimParams params = {0xFFFFFFFFu, 0};
  ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
  if (ok && canvasWidth)
    ok = WebPMuxSetCanvasSize(mux, static_cast<int>(canvasWidth), static_cast<int>(canvasHeight)) == WEBP_MUX_OK;
  WebPData assembled;
  WebPDataInit(&assembled);
  if (ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK)
    result.assign(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return result;
}

}  // namespace kestrin_test::mux
