/*
 * Stands in for a capture library with plain functions that all work on the one State `current`
 * points to, so a test must set that pointer before any entry is called. Borrow paints a frame of
 * one colour into the state's buffer and lends it until Release; Timing then answers for the
 * newest frame of the canvas's size. Each borrow and its outcome is logged in the State, for tests
 * to compare with the recorded file.
 */
#include "fake_capture.h"

#include <cstring>

#include "kernel/clock.h"

namespace fake_capture {

State* current = nullptr;

namespace {

int Init(int, int, int, int, int* width, int* height) {
  ++current->inits;
  if (width) *width = current->canvasWidth;
  if (height) *height = current->canvasHeight;
  return current->initResult;
}

int BufferInfo(int* frameSize, int* bufferedSize, int* hasNewFrame, int* stride) {
  // Only a negative setting is derived (16 pixels wide gives 48); 0 goes out as it is, so a test
  // can report no stride.
  const int rowBytes = current->bufferStride >= 0 ? current->bufferStride : 3 * current->canvasWidth;
  if (stride) *stride = rowBytes;
  if (frameSize) *frameSize = rowBytes * current->canvasHeight;
  if (bufferedSize) *bufferedSize = 0;
  if (hasNewFrame) *hasNewFrame = 0;
  return current->bufferInfoResult;
}

int64_t CounterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

uint8_t* Borrow(int* stride, int* size) {
  State& s = *current;
  const int call = s.borrowCalls++;
  const int64_t counter = CounterNow();
  s.borrowCounters.push_back(counter);
  // One frame is out at a time: a borrow before the release gets null, yet it is already counted
  // and timed above.
  if (s.borrowed || call % s.lendEvery != 0) return nullptr;
  const bool fourBytes = s.fourByteEvery > 0 && (call + 1) % s.fourByteEvery == 0;
  // The 4-byte layout wins when both fall due: with 3 and 4, call 11 is four-byte.
  const bool wrongSize = !fourBytes && s.wrongSizeEvery > 0 && (call + 1) % s.wrongSizeEvery == 0;
  const int bytesPerPixel = fourBytes ? 4 : 3;
  const int rowBytes = bytesPerPixel * (s.canvasWidth + (wrongSize ? 1 : 0));
  const uint32_t rgb = wrongSize ? 0xFF0000u : ColourOf(s.lent);
  // The loop writes three bytes a pixel, so a fourth keeps this 255.
  s.buffer.assign(static_cast<size_t>(rowBytes) * s.canvasHeight, 0xFF);
  for (size_t p = 0; p + bytesPerPixel <= s.buffer.size(); p += bytesPerPixel) {
    s.buffer[p] = static_cast<uint8_t>(rgb);
    s.buffer[p + 1] = static_cast<uint8_t>(rgb >> 8);
    s.buffer[p + 2] = static_cast<uint8_t>(rgb >> 16);
  }
  // A wrong-sized frame leaves the logs and `lent` alone, so the next good frame takes the colour
  // that follows on.
  if (!wrongSize) {
    s.lentTakenAt.push_back(s.takenAt ? s.takenAt(s.lent, counter) : counter);
    ++s.lent;
    s.lentColours.push_back(rgb);
  }
  s.borrowed = true;
  *stride = 3 * s.canvasWidth;  // the stride of the current layout, as the library reports it
  *size = static_cast<int>(s.buffer.size());
  return s.buffer.data();
}

void Release() {
  ++current->releases;
  if (current->scribbleOnRelease) std::memset(current->buffer.data(), 0xFF, current->buffer.size());
  current->borrowed = false;
}

int Timing(int64_t* counter, int64_t* frameCount) {
  if (counter) *counter = current->lentTakenAt.empty() ? 0 : current->lentTakenAt.back();
  if (frameCount) *frameCount = current->lent;
  return 1;
}

void Cleanup() { ++current->cleanups; }
int Cursor(int enable) { return current->cursor = enable, 1; }
int Format(int code) { return current->format = code, current->formatResult; }
int Unused0() { return 0; }

}  // namespace

uint32_t ColourOf(int n) {
  // Channels stay within 20 to 219, so pure red never occurs; n = 1 gives 57, 111, 21.
  const uint32_t r = static_cast<uint32_t>(20 + (n * 37) % 200), g = static_cast<uint32_t>(20 + (n * 91) % 200);
  const uint32_t b = static_cast<uint32_t>(20 + n % 200);
  return r << 16 | g << 8 | b;
}

kestrin::CaptureBinding Entries() {
  kestrin::CaptureBinding b{};
  b.CleanupCapture = &Cleanup;
  b.GetBufferInfo = &BufferInfo;
  b.GetCapturedFrame = [](uint8_t*, int) { return 0; };
  b.GetCapturedFramePtr = &Borrow;
  b.GetCaptureMode = &Unused0;
  b.GetCaptureMonitorInfo = [](int, int*, int*, int*, int*, int*) { return 0; };
  b.GetLastFrameTiming = &Timing;
  b.GetMonitorCount = &Unused0;
  b.InitCapture = [](void*, int*, int*) { return 0; };
  b.InitMonitorRegionCapture = [](int, int, int, int, int, int*, int*) { return 0; };
  b.InitRegionCapture = &Init;
  b.ReleaseCapturedFrame = &Release;
  b.SetCursorCapture = &Cursor;
  b.SetPixelFormatInt = &Format;
  return b;
}

}  // namespace fake_capture
