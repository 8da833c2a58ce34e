// Encoder options as libwebp's own tools name them, and the WebPConfig they
// give: libwebp's preset first, then cwebp's lossless level, then every
// option the user set.
#pragma once

#include <optional>
#include <string>

#include <CLI/App.hpp>
#include <webp/encode.h>

namespace kcli {

// What a subcommand makes when neither --lossy nor --lossless is given:
// cwebp encodes lossy, gif2webp and img2webp lossless.
enum class DefaultCompression { kLossy, kLossless };

struct EncoderOptions {
  DefaultCompression defaultCompression = DefaultCompression::kLossy;
  std::string preset = "default";
  std::optional<float> quality;
  std::optional<int> method;
  bool lossless = false;
  bool lossy = false;
  std::optional<int> losslessLevel;  // cwebp's -z
  std::optional<int> nearLossless;
  bool exact = false;
  std::optional<int> alphaQuality;
  std::optional<int> alphaMethod;
  std::optional<std::string> alphaFilter;
  std::optional<int> sns;
  std::optional<int> filterStrength;
  std::optional<int> sharpness;
  bool autoFilter = false;
  bool sharpYuv = false;
  std::optional<int> segments;
  std::optional<int> partitionLimit;
  std::optional<int> pass;
  std::optional<int> targetSize;
  std::optional<float> targetPsnr;
  std::optional<std::string> hint;
  bool threads = false;
};

// Adds the options to a subcommand; they fill `options`, which must outlive
// the parse.
void AddEncoderOptions(CLI::App& command, EncoderOptions& options);

// The configuration the options give; false (with the reason) when libwebp
// refuses it.
bool BuildEncoderConfig(const EncoderOptions& options, WebPConfig& config, std::string& problem);

// True when the options ask for lossless output.
bool WantsLossless(const EncoderOptions& options);

// One line that shows the configuration, for --verbose.
std::string DescribeConfig(const WebPConfig& config);

// --metadata all|none|icc|exif|xmp (a comma list), default all; `list`
// must outlive the parse.
void AddMetadataOption(CLI::App& command, std::string& list);

// The words of the quality and method checks, for options that take them
// elsewhere (anim's per-frame ones).
CLI::Validator QualityCheck();
CLI::Validator MethodCheck();

}  // namespace kcli
