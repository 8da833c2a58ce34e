// The capture library as its callers see it: loaded by path, the 21 exports
// looked up by name; and helpers to read frames in its three layouts.
#pragma once

#include <cstdint>
#include <vector>

#include "scrivel.h"
#include "test_support.h"

namespace kestrin_test {

struct CaptureApi {
  CaptureApi();
  LoadedLibrary library;
#define CAPTURE_EXPORT(name) decltype(&::name) name = nullptr;
#include "capture_export_names.h"
#undef CAPTURE_EXPORT
  bool complete = false;  // every export was found
};

// The library, loaded once per test process.
CaptureApi& Capture();

// Waits (up to `timeoutMs`) until the library reports an unread frame.
bool WaitForNewFrame(CaptureApi& api, int timeoutMs = 3000);

// Copies frames until one arrives that `accept`s, up to `timeoutMs`; the
// last one copied otherwise (empty when none came).
std::vector<uint8_t> CopyFrameWhen(CaptureApi& api, bool (*accept)(const std::vector<uint8_t>&, const void*),
                                   const void* context, int timeoutMs = 3000);

// The frame bytes of a copy, converted to 0xRRGGBB per pixel from `layout`.
std::vector<uint32_t> FramePixels(const std::vector<uint8_t>& bytes, int layout);
// Alpha bytes of a 4-byte layout frame.
std::vector<uint8_t> FrameAlpha(const std::vector<uint8_t>& bytes);

}  // namespace kestrin_test
