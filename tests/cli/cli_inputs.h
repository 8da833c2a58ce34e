// Input files for the tool's tests, made by third-party programs (ImageMagick,
// cwebp, gif2webp, apngasm) in a fresh folder.
#pragma once

#include <string>

#include "test_support.h"

namespace kestrin_test {

class CliInputs {
 public:
  CliInputs();
  // Empty when a program failed or is missing; tests then skip.
  const std::string& problem() const { return problem_; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  std::u16string WideFile(const std::string& name) const { return dir_.WideFile(name); }
  const TempDir& dir() const { return dir_; }

  // photo.png (96x64, opaque), photo.jpg (the same), photo.tif (upside
  // down), badge.png (64x48, alpha), still.webp (cwebp -q 80 of photo.png),
  // lossless.webp (cwebp -lossless of badge.png), large.png and large.webp
  // (320x240, cwebp -q 90), clip.gif (3 frames of 48x32, loop 3), clip.webp
  // (gif2webp of clip.gif), clip.apng (apngasm, 3 frames), f1.png f2.png
  // f3.png (its frames), note.txt (not an image).

 private:
  void Make(const std::string& command);
  TempDir dir_;
  std::string problem_;
};

#define KESTRIN_REQUIRE_CLI_INPUTS(inputs)                         \
  ::kestrin_test::CliInputs inputs;                                \
  if (!inputs.problem().empty()) GTEST_SKIP() << inputs.problem()

}  // namespace kestrin_test
