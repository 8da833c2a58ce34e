/*
 * Binds the capture library's exports to function pointers and gives the tests polling and pixel
 * helpers on top of them. One shared instance serves the whole process, so capture state carries
 * over from test to test until it is cleaned up. The waiting helpers poll against a steady-clock
 * deadline.
 */
#include "capture_api.h"

#include <chrono>
#include <thread>

namespace kestrin_test {

CaptureApi::CaptureApi() : library(KESTRIN_CAPTURE_PATH) {
  complete = library.loaded();
// Expanded once per listed export. A single missing name leaves complete false for good, even if
// later names are found.
#define CAPTURE_EXPORT(name)                                       \
  name = library.Export<std::remove_pointer_t<decltype(name)>>(#name); \
  complete = complete && name != nullptr;
#include "capture_export_names.h"
#undef CAPTURE_EXPORT
}

CaptureApi& Capture() {
  static CaptureApi api;
  return api;
}

bool WaitForNewFrame(CaptureApi& api, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int hasNew = 0;
    if (api.GetBufferInfo(nullptr, nullptr, &hasNew, nullptr) == 1 && hasNew == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

std::vector<uint8_t> CopyFrameWhen(CaptureApi& api, bool (*accept)(const std::vector<uint8_t>&, const void*),
                                   const void* context, int timeoutMs) {
  std::vector<uint8_t> frame;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int frameSize = 0;
    api.GetBufferInfo(&frameSize, nullptr, nullptr, nullptr);
    std::vector<uint8_t> bytes(static_cast<size_t>(frameSize > 0 ? frameSize : 0));
    // A size that changed since the query gives no 1, and the next pass asks again. There is no
    // sleep here because the call itself waits when no frame is new.
    int result = api.GetCapturedFrame(bytes.data(), static_cast<int>(bytes.size()));
    if (result == 1) {
      frame = std::move(bytes);
      if (!accept || accept(frame, context)) return frame;
    }
  }
  // On timeout this may be a frame that was refused, so callers must test it again.
  return frame;
}

std::vector<uint32_t> FramePixels(const std::vector<uint8_t>& bytes, int layout) {
  std::vector<uint32_t> pixels;
  const size_t step = layout == SCRIVEL_LAYOUT_BGR ? 3 : 4;
  pixels.reserve(bytes.size() / step);
  for (size_t i = 0; i + step <= bytes.size(); i += step) {
    uint32_t first = bytes[i], second = bytes[i + 1], third = bytes[i + 2];
    // BGR bytes 0F 0E 0D become 0x0D0E0F; RGBA has red first.
    pixels.push_back(layout == SCRIVEL_LAYOUT_RGBA ? (first << 16 | second << 8 | third)
                                                   : (third << 16 | second << 8 | first));
  }
  return pixels;
}

std::vector<uint8_t> FrameAlpha(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> alpha;
  for (size_t i = 3; i < bytes.size(); i += 4) alpha.push_back(bytes[i]);
  return alpha;
}

}  // namespace kestrin_test
