/*
 * Converts text between UTF-16 and UTF-8 through two internal converters that validate as they
 * decode. The platform helpers and the two code-page calls are thin layers over them, differing in
 * how they find the length and whether bad input fails or becomes U+FFFD. The code-page calls
 * convert into a temporary string first, so the size is known before the caller's buffer is
 * touched.
 */
#include "kernel/utf16.h"

#include <cstring>

namespace {

// Decodes one code point; returns false for an unpaired surrogate.
bool NextCodePoint(const char16_t* text, size_t length, size_t& i, char32_t& cp) {
  char16_t unit = text[i++];
  if (unit < 0xD800 || unit > 0xDFFF) {
    cp = unit;
    return true;
  }
  // A pair carries 20 bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. When
  // no low surrogate follows, only the one unit is consumed, so the next is decoded on its own.
  if (unit <= 0xDBFF && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i++] - 0xDC00);
    return true;
  }
  cp = 0xFFFD;
  return false;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// In strict mode it stops at the first unpaired surrogate, and out then holds the text converted
// up to there.
bool ConvertToUtf8(const char16_t* text, size_t length, bool strict, std::string& out) {
  out.clear();
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    char32_t cp;
    if (!NextCodePoint(text, length, i, cp) && strict) return false;
    AppendUtf8(out, cp);
  }
  return true;
}

// Decodes UTF-8; false on a malformed sequence (then U+FFFD is appended).
bool ConvertToUtf16(const char* text, size_t length, std::u16string& out) {
  bool valid = true;
  out.clear();
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    unsigned char lead = s[i];
    // The lead byte's high bits give the number of continuation bytes; -1 marks a stray
    // continuation byte or a lead of 0xF8 and above.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    char32_t cp = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < length;
    for (int k = 1; ok && k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80 for 0, as well as surrogates and values past U+10FFFF.
    // Testing ok first keeps an extra of -1 from indexing kMin.
    if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      valid = false;
      out += u'\uFFFD';
      // Only one byte is skipped, so decoding resumes inside the bad sequence: E2 82 41 gives
      // U+FFFD, U+FFFD, 'A'.
      ++i;
      continue;
    }
    i += 1 + extra;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return valid;
}

size_t Utf16Length(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

namespace platform {

bool Utf16ToUtf8(const char16_t* text, std::string& out) {
  if (!text) return false;
  return ConvertToUtf8(text, Utf16Length(text), true, out);
}

std::string Utf16ToUtf8Lenient(const char16_t* text) {
  std::string out;
  if (text) ConvertToUtf8(text, Utf16Length(text), false, out);
  return out;
}

// Malformed bytes become U+FFFD and are not reported; embedded nulls are kept, since the length
// comes from the string.
std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  ConvertToUtf16(text.data(), text.size(), out);
  return out;
}

bool PathToPosix(const char16_t* path, std::string& out) {
  if (!Utf16ToUtf8(path, out)) return false;
  // Done after conversion: each byte of a multi-byte UTF-8 sequence is 0x80 or above, so none can
  // be mistaken for a backslash.
  for (char& c : out)
    if (c == '\\') c = '/';
  return true;
}

}  // namespace platform

PLATFORM_API int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWideChar,
                                            LPSTR multi, int cbMultiByte, LPCSTR, BOOL* usedDefaultChar) {
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  if (codePage != CP_UTF8 || !wide || cchWideChar == 0 || cbMultiByte < 0) return 0;
  // With a negative count the terminator is converted and counted too, so "hi" returns 3; with an
  // explicit count no null is added.
  size_t length = cchWideChar < 0 ? Utf16Length(wide) + 1 : static_cast<size_t>(cchWideChar);
  std::string out;
  if (!ConvertToUtf8(wide, length, (flags & WC_ERR_INVALID_CHARS) != 0, out)) return 0;
  // A zero buffer size asks for the required size, so multi may be null here.
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cbMultiByte) || !multi) return 0;
  std::memcpy(multi, out.data(), out.size());
  return static_cast<int>(out.size());
}

PLATFORM_API int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int cbMultiByte,
                                            LPWSTR wide, int cchWideChar) {
  if (codePage != CP_UTF8 || !multi || cbMultiByte == 0 || cchWideChar < 0) return 0;
  size_t length = cbMultiByte < 0 ? std::strlen(multi) + 1 : static_cast<size_t>(cbMultiByte);
  std::u16string out;
  if (!ConvertToUtf16(multi, length, out) && (flags & MB_ERR_INVALID_CHARS)) return 0;
  if (cchWideChar == 0) return static_cast<int>(out.size());
  // A buffer that is too small gets nothing written, not a truncated text.
  if (out.size() > static_cast<size_t>(cchWideChar) || !wide) return 0;
  std::memcpy(wide, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}
