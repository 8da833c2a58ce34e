// The APNG reference: the frames apngdis composes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anim_timeline.h"

namespace apng_test {

using kestrin_test::Animation;
using kestrin_test::CompareTimelines;
using kestrin_test::DecodeWebP;
using kestrin_test::Frame;
using kestrin_test::Timeline;

// The frames apngdis composes from an APNG, delays in milliseconds (a delay
// denominator of 0 taken as 100). Frames come out in `workDir`.
Animation ApngdisReference(const std::string& apngPath, const std::string& workDir);

}  // namespace apng_test
