/*
 * Checks strict and lenient UTF-16 to UTF-8 conversion and the two code page calls against exact
 * bytes and counts. The text mixes one-, two- and four-byte characters, so a count taken in the
 * wrong unit shows.
 */
#include <gtest/gtest.h>

#include "kernel/utf16.h"

namespace {

TEST(Utf16, PathsConvertWithBothSeparators) {
  std::string out;
  ASSERT_TRUE(platform::PathToPosix(u"C\\dir\\sub/f\u00e9\U0001F600.webp", out));
  EXPECT_EQ(out, "C/dir/sub/f\xC3\xA9\xF0\x9F\x98\x80.webp");
}

TEST(Utf16, UnpairedSurrogatesAreRefused) {
  const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
  const char16_t lone_low[] = {0xDC00, 0};
  // The terminator follows the high surrogate directly, so a converter must not take the null for
  // the second half.
  const char16_t high_at_end[] = {u'a', 0xDBFF, 0};
  std::string out;
  EXPECT_FALSE(platform::Utf16ToUtf8(lone_high, out));
  EXPECT_FALSE(platform::Utf16ToUtf8(lone_low, out));
  EXPECT_FALSE(platform::Utf16ToUtf8(high_at_end, out));
  // The lone unit becomes U+FFFD. The literal is split because a hex escape would swallow the b as
  // another digit.
  EXPECT_EQ(platform::Utf16ToUtf8Lenient(lone_high), "a\xEF\xBF\xBD" "b");
}

TEST(Utf16, CodePageCallsRoundTripAndMeasure) {
  const char16_t text[] = u"Gr\u00fc\u00dfe \U0001F600";
  int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(needed, 13);  // 8 bytes of text, a 4-byte emoji, the null
  char narrow[32];
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr), needed);
  char16_t wide[32];
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow, -1, wide, 32);
  ASSERT_EQ(units, 9);  // 6 units, a surrogate pair, the null
  EXPECT_EQ(std::u16string(wide), std::u16string(text));
  // 0xC3 needs a continuation byte, and the parenthesis is none, so the strict call returns 0.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3(", -1, wide, 32), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, 4, nullptr, nullptr), 0);  // too small
}

}  // namespace
