// Frames from the pool to the readers: the FrameArrived handler converts each
// new frame into frameBuffer; readers copy it, or borrow it until they release it.
#pragma once

#include <cstdint>

#include "capture_state.h"

namespace scrivel {

// The handler of the frame pool's FrameArrived event; runs on the pool's worker.
void OnFrameArrived(CaptureFramePool* sender);

// Waits up to 50 ms for a new frame and copies it: 1 copied, 0 nothing, or
// -(frame size) when the destination is too small.
int CopyNewestFrame(CaptureState& state, uint8_t* destination, int destinationSize);

// The newest unread frame, lent until ReleaseFrame; null when there is none
// or it is already lent.
uint8_t* BorrowFrame(CaptureState& state, int* stride, int* size);
// False when the record had not lent its buffer.
bool ReleaseFrame(CaptureState& state);

}  // namespace scrivel
