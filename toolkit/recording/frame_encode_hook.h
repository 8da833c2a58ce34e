// For tests only (no export reaches it): a call made on the encoding thread
// before each frame of the changed-area encoder is encoded, with the
// frame's place among the frames kept. It may take its time (an encoder
// slow on purpose); false makes that frame's encode fail. Null: none.
#pragma once

#include <cstddef>

namespace kestrin {

using FrameEncodeHook = bool (*)(size_t frame);
void SetFrameEncodeHook(FrameEncodeHook hook);

}  // namespace kestrin
