// The tool's own animation encoder, for what the toolkit's producers take no
// setting for: libwebp's key-frame, mixed and smallest-size options, and
// encoder settings that change from frame to frame (img2webp's). Frames are
// full canvases, imported as the toolkit's producers import theirs.
#pragma once

#include <webp/mux.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <CLI/App.hpp>

namespace kcli {

// libwebp's WebPAnimEncoderOptions as img2webp and gif2webp name them.
struct AnimEncoderSettings {
  std::optional<int> kmin;
  std::optional<int> kmax;
  bool mixed = false;
  bool minSize = false;
  bool given() const { return kmin || kmax || mixed || minSize; }
};

// --kmin --kmax --mixed --min-size (also -kmin -kmax -mixed -min_size).
void AddAnimEncoderOptions(CLI::App& command, AnimEncoderSettings& settings);

class AnimAssembler {
 public:
  AnimAssembler() = default;
  ~AnimAssembler();
  AnimAssembler(const AnimAssembler&) = delete;
  AnimAssembler& operator=(const AnimAssembler&) = delete;

  // false with the reason in `why`.
  bool Begin(int width, int height, const AnimEncoderSettings& settings, int loopCount, uint32_t background,
             std::string& why);
  // A canvas-sized frame of B, G, R, A rows shown from `timestampMs`.
  bool Add(const uint8_t* rows, int stride, int timestampMs, const WebPConfig& config, std::string& why);
  // The last frame ends at `endMs`; the assembled file in `bytes`.
  bool Finish(int endMs, std::vector<uint8_t>& bytes, std::string& why);

  // An animated WebP's frames (its canvases, decoded by libwebp) encoded again
  // under `config` and `settings`, with the loop count given or else its own.
  static bool Reencode(const std::string& path, const WebPConfig& config, const AnimEncoderSettings& settings,
                       std::optional<int> loopCount, std::vector<uint8_t>& bytes, std::string& why);

 private:
  WebPAnimEncoder* encoder_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace kcli
