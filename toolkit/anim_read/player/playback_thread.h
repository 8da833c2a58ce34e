// The playback thread of WebP_PlayAnimFile.
#pragma once

#include "kernel/pixel_limits.h"
#include "kernel/threads.h"

namespace kestrin {

// The thread's routine; `parameter` is the PlayerHandle, which it reads and
// never frees. It starts up (file, decoder, frame list, drawing surface) and
// plays pass after pass while the registry admits its handle. A start-up
// failure is reported by a diagnostic line, the handle's status and the
// callback; the thread then ends without touching the playing flag.
DWORD WINAPI RunPlayback(LPVOID parameter);

// The pixel limits the caller of WebP_PlayAnimFile has (kernel/pixel_limits.h),
// for the playback thread it starts: set before the thread starts, which takes
// them as its own. One playback is admitted at a time.
void HandPixelLimitsToPlayback(const PIXEL_LIMITS& limits);

}  // namespace kestrin
