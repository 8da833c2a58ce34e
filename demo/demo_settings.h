// The demo program's encoder settings, which its benchmark uses too: fast
// lossy coding, so that a 1080p screen keeps up at 30 fps.
#pragma once

#include <webp/encode.h>

namespace demo {

inline void SetDemoEncoderFields(WebPConfig& config) {
  config.lossless = 0;
  config.quality = 50;
  config.method = 0;
  config.segments = 1;
  config.sns_strength = 1;
  config.filter_strength = 0;
  config.pass = 1;
  config.thread_level = 1;
}

}  // namespace demo
