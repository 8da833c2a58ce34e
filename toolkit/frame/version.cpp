#include "frame/version.h"
#include "kernel/wide_string.h"

#include <webp/decode.h>

#include "frame/module_state.h"
#include "gdi/gdi.h"
#include "gdiplus/gdiplus_flat.h"
#include "kernel/utf16.h"
#include "kestrin_frame.h"

namespace kestrin {

// Each part is one byte, so 0x010302 gives "1.3.2"; the masks drop higher bits.
std::string PackedVersionText(int packed) {
  return std::to_string((packed >> 16) & 0xFF) + "." + std::to_string((packed >> 8) & 0xFF) + "." +
         std::to_string(packed & 0xFF);
}

std::string VersionMessage(const char* libraryFileName, int libwebpVersion) {
  const char* kNewLine = "\r\n";
  std::string message;
  message += std::string(libraryFileName) + kNewLine;
  message += kNewLine;
  message += std::string("v") + kToolkitVersion + " build " + kToolkitBuildDate + " " + kToolkitReleaseStage + kNewLine;
  message += "Libwebp v" + PackedVersionText(libwebpVersion) + kNewLine;
  message += kNewLine;
  message += std::string("Kestrin, a WebP toolkit for scripts and programs.") + kNewLine;
  message += std::string("WebP coding by libwebp; ") + GDIPLUS_IMAGE_CODECS_CREDIT + ".";
  return message;
}

}  // namespace kestrin

KESTRIN_API void WebP_DLL_Version(void) {
  const WideString text =
      platform::Utf8ToUtf16(kestrin::VersionMessage(kestrin::LibraryFileName, WebPGetDecoderVersion()));
  // The box's answer is not needed.
  MessageBoxExW(nullptr, text.c_str(), WIDE_TEXT("DLL Information"), MB_TOPMOST | MB_ICONINFORMATION, 0x0409);
}

// The literal lives in read-only storage for the life of the process, so every
// call returns the same address.
KESTRIN_API const char* Web_DLL_Version2(void) { return kestrin::kToolkitVersion; }
