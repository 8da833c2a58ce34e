// A capture library of the test's own behind a CaptureBinding: frames of
// known content lent on the calls the test chooses, and counts of what the
// recorder called.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "recording/capture_binding.h"

namespace fake_capture {

struct State {
  // What the set-up calls answer.
  int initResult = 1;
  int canvasWidth = 16, canvasHeight = 8;
  int formatResult = 1;
  int bufferInfoResult = 1;
  int bufferStride = -1;  // -1: 3 x canvas width
  // Borrow call n (from 0) lends a frame when lendEvery divides n.
  int lendEvery = 1;
  // Borrow call n lends a frame in the 4-byte layout (B, G, R, 255) when
  // fourByteEvery divides n + 1, and one a pixel wider than the canvas (pure
  // red) when wrongSizeEvery does.
  int fourByteEvery = 0;
  int wrongSizeEvery = 0;
  // ReleaseCapturedFrame overwrites the lent bytes (0xFF), as a library
  // reusing its buffer would.
  bool scribbleOnRelease = false;
  // When lent frame n was taken (a performance-counter reading), told by
  // GetLastFrameTiming from its borrow on; `borrowCounter` is the counter at
  // the borrow call. Null: at the borrow call.
  int64_t (*takenAt)(int n, int64_t borrowCounter) = nullptr;

  std::atomic<int> inits{0}, cleanups{0}, borrowCalls{0}, releases{0};
  int cursor = -1, format = -1;
  int lent = 0;                        // frames lent of the canvas's size
  std::vector<uint32_t> lentColours;   // 0xRRGGBB of each, in order
  std::vector<int64_t> lentTakenAt;    // the counter GetLastFrameTiming gave for each
  std::vector<int64_t> borrowCounters; // the counter at each borrow call
  std::vector<uint8_t> buffer;
  bool borrowed = false;
};

// The state the entries work on (one at a time, set by the test).
extern State* current;

// The entries, over `current`.
kestrin::CaptureBinding Entries();

// The colour of lent frame n: distinct for every n, far from white.
uint32_t ColourOf(int n);

}  // namespace fake_capture
