#include "core/unicode.h"

#include <gtest/gtest.h>

namespace tavro::unicode {
namespace {

TEST(UnicodeTrim, RemovesEveryWhiteSpaceCodePointAtBothEnds) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a \r\n", "a"},
      {"\xC2\x85"
       "x"
       "\xC2\xA0",
       "x"},  // NEL, NO-BREAK SPACE
      {"\xE1\x9A\x80"
       "x"
       "\xE3\x80\x80",
       "x"},  // OGHAM SPACE MARK, IDEOGRAPHIC SPACE
      {"\xE2\x80\x80\xE2\x80\x8A"
       "x"
       "\xE2\x80\xA8\xE2\x80\xA9",
       "x"},  // U+2000, U+200A, U+2028, U+2029
      {"\xE2\x80\xAF"
       "x"
       "\xE2\x81\x9F",
       "x"},  // U+202F, U+205F
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},  // ZERO WIDTH SPACE is not White_Space
      {"\xEF\xBB\xBF"
       "x",
       "\xEF\xBB\xBF"
       "x"},               // nor is the byte-order mark
      {" \xFF ", "\xFF"},  // invalid bytes stop the trim
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

TEST(UnicodeTrim, BlankMeansNothingButWhiteSpace) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\xE3\x80\x80"));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(UnicodeControl, CoversC0DeleteAndC1) {
  EXPECT_TRUE(has_control(std::string("a\0b", 3)));
  EXPECT_TRUE(has_control("a\x1f"));
  EXPECT_TRUE(has_control("\x7f"));
  EXPECT_TRUE(has_control("\xC2\x80"));   // U+0080
  EXPECT_TRUE(has_control("\xC2\x9F"));   // U+009F
  EXPECT_FALSE(has_control("\xC2\xA0"));  // U+00A0
  EXPECT_FALSE(has_control(" ~"));
  EXPECT_FALSE(has_control("\xE2\x80\xA8"));  // LINE SEPARATOR is not a control
  EXPECT_FALSE(has_control("\x80"));          // a lone continuation byte is no code point
}

TEST(UnicodeLower, FoldsAsciiKelvinAndDottedCapitalI) {
  EXPECT_EQ(lower_for_matching("Claude-OPUS"), "claude-opus");
  EXPECT_EQ(lower_for_matching("\xE2\x84\xAA"), "k");      // KELVIN SIGN
  EXPECT_EQ(lower_for_matching("\xC4\xB0"), "i\xCC\x87");  // U+0130
  EXPECT_EQ(lower_for_matching("\xC3\x84"), "\xC3\x84");   // other letters stay
  EXPECT_EQ(lower_for_matching("A\xFFZ"), "a\xFFz");
}

TEST(UnicodeUtf16, CountsCodeUnits) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\xE4\xB8\xAD\xE6\x96\x87"), 2u);  // two BMP characters
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80"), 2u);          // one surrogate pair
  EXPECT_EQ(utf16_length("a\xF0\x9F\x98\x80"
                         "b"),
            4u);
}

TEST(UnicodeLossy, OneReplacementPerMaximalSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE2\x82", r},  // cut three-byte sequence: one subpart
      {"\xE2\x82"
       "a",
       r + "a"},
      {"\xF0\x9F\x98", r},                  // cut four-byte sequence
      {"\xF0\x80\x80", r + r + r},          // F0 80 is never valid: three subparts
      {"\xED\xA0\x80", r + r + r},          // a surrogate code point
      {"\xC0\xAF", r + r},                  // overlong form
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\x80\x80", r + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.input), c.expected);
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.input)));
  }
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));
  EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));
}

}  // namespace
}  // namespace tavro::unicode
