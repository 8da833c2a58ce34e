/*
 * Makes the files the tool's tests read by running image programs in the fixture's own folder. The
 * constructor first looks for the programs, then runs the commands in order, later ones reading
 * files that earlier ones made. The first trouble is kept in problem_, and from then on no further
 * command runs.
 */
#include "cli_inputs.h"

namespace kestrin_test {

CliInputs::CliInputs() {
  for (const char* program : {"/usr/bin/convert", "cwebp", "gif2webp", "apngasm"})
    if (!HaveProgram(program)) {
      // Returning here leaves the folder empty; the tests see the problem and skip.
      problem_ = std::string(program) + " not installed";
      return;
    }
  // 8 bits a channel, as libwebp's own tools read them alike.
  Make("/usr/bin/convert -size 96x64 gradient:orange-navy -swirl 120 -depth 8 photo.png");
  Make("/usr/bin/convert photo.png -quality 90 photo.jpg && /usr/bin/convert photo.png -flip photo.tif");
  Make("/usr/bin/convert -size 64x48 xc:none -fill '#30c0f0' -draw 'circle 32,24 32,6' badge.png");
  Make("cwebp -quiet -q 80 photo.png -o still.webp");
  Make("cwebp -quiet -lossless badge.png -o lossless.webp");
  // Opaque and of a width whose 24-bit rows need padding.
  Make("cwebp -quiet -q 80 -crop 0 0 93 61 photo.png -o odd.webp");
  Make("/usr/bin/convert -size 48x32 xc:red xc:lime xc:blue -delay 10 -loop 3 clip.gif");
  Make("gif2webp -quiet clip.gif -o clip.webp");
  Make("/usr/bin/convert -size 48x32 xc:red f1.png && /usr/bin/convert -size 48x32 xc:lime f2.png && "
       "/usr/bin/convert -size 48x32 xc:blue f3.png && apngasm clip.apng f1.png f2.png f3.png 1 10 >/dev/null");
  // The fixed seed asks for the same picture on each run.
  Make("/usr/bin/convert -size 320x240 -seed 7 plasma:fractal -depth 8 large.png && "
       "cwebp -quiet -q 90 large.png -o large.webp");
  WriteText(File("note.txt"), "this is plain text, not an image\n");
}

// Changing into the folder lets the commands use bare file names. A command chained with && fails
// as a whole when one part fails.
void CliInputs::Make(const std::string& command) {
  if (!problem_.empty()) return;
  if (!Run("cd '" + dir_.path() + "' && " + command)) problem_ = "could not make a test input: " + command;
}

}  // namespace kestrin_test
