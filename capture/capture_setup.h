// Setting a capture up: the devices, the capture item, the frame pool, the
// session, the two handlers and the start; re-creating the pool; applying the
// border and cursor settings to a running session.
#pragma once

#include "capture_state.h"

namespace scrivel {

// Initialises COM on the calling thread, makes a fresh record current (the
// previous one is destroyed) and creates its devices. 0 when COM or the
// devices failed; then no record is left.
int CreateCaptureDevice();

ItemResult CreateItemForWindow(CaptureState& state, HWND window);
ItemResult CreateItemForMonitor(CaptureState& state, HMONITOR monitor);

// 1 when the capture started; the out-arguments get the output size.
int FinalizeCaptureSetup(CaptureState& state, int* width, int* height);

// Recreates the frame pool with poolPixelFormat, 3 buffers and `size`.
HRESULT RecreateFramePool(CaptureState& state, FrameSize size);

// The session's IsBorderRequired and IsCursorCaptureEnabled from the record's flags.
HRESULT ApplyBorderRequired(CaptureState& state);
HRESULT ApplyCursorCapture(CaptureState& state);

// The handler of the item's Closed event.
void OnItemClosed(CaptureItem* sender);

}  // namespace scrivel
