// `kestrin version`: the tool's, the toolkit's and libwebp's versions.
#include <webp/decode.h>

#include "commands/commands.h"
#include "kestrin.h"

namespace kcli {

namespace {

// "1.2.4": the libwebp the process runs with.
std::string LibwebpVersionText() {
  // libwebp packs its version with 8 bits to a part, so 0x010204 reads as 1, 2 and 4.
  const int version = WebPGetDecoderVersion();
  return std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF);
}

}  // namespace

// The flag lives in shared memory because the parser sets it only after this function has
// returned, and the callback reads it later still.
Command MakeVersionCommand(CLI::App& tool) {
  auto box = std::make_shared<bool>(false);
  CLI::App* parser = AddSubcommand(tool, "version", "Show the versions of the tool, the toolkit and libwebp",
                                   "kestrin version");
  parser->add_flag("--box", *box,
                   "also show the toolkit's own version box, and wait until it is closed (without a display its "
                   "text goes to standard error)");
  return {parser, [box] {
            Answer("kestrin %s", KESTRIN_TOOL_VERSION);
            Answer("toolkit %s (_Kestrin_x64.so)", Web_DLL_Version2());
            Answer("libwebp %s", LibwebpVersionText().c_str());
            // Called last, since the box waits to be closed: the three version lines are already
            // out by then.
            if (*box) WebP_DLL_Version();
            return kExitOk;
          },
          nullptr};
}

}  // namespace kcli
