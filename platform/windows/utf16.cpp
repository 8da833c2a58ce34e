// The UTF-16 helpers of the platform layer, over the system's code-page calls.
#include "kernel/utf16.h"

namespace platform {
namespace {

// Measures first, then converts. The length -1 makes both counts include the null: "é" measures 3
// bytes and leaves 2. On failure out is untouched.
bool ToUtf8(const WCHAR* text, DWORD flags, std::string& out) {
  if (!text) return false;
  const int bytes = WideCharToMultiByte(CP_UTF8, flags, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  std::string converted(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, flags, text, -1, converted.data(), bytes, nullptr, nullptr) != bytes)
    return false;
  converted.pop_back();  // the null the count included
  out = std::move(converted);
  return true;
}

}  // namespace

// Fails on an unpaired surrogate.
bool Utf16ToUtf8(const WCHAR* text, std::string& out) { return ToUtf8(text, WC_ERR_INVALID_CHARS, out); }

// Unpaired surrogates become U+FFFD; a null pointer gives an empty string.
std::string Utf16ToUtf8Lenient(const WCHAR* text) {
  std::string out;
  ToUtf8(text, 0, out);
  return out;
}

// Reads up to the first null byte. Malformed UTF-8 is replaced, not refused.
std::basic_string<WCHAR> Utf8ToUtf16(const std::string& text) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return {};
  std::basic_string<WCHAR> converted(static_cast<size_t>(units), WCHAR{0});
  if (MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, converted.data(), units) != units) return {};
  converted.pop_back();
  return converted;
}

}  // namespace platform
