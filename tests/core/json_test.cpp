/*
 * Checks JSON writing and reading against exact text. The writer tests fix key order, indentation
 * and escaping, and expect an error value for text that cannot be encoded. The reader tests fix
 * which inputs are refused, with which kind and position, and how the two options change the
 * result. The last test joins both halves: it reads numbers with their text kept and writes them
 * back unchanged.
 */
#include "core/json.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(JsonPretty, MatchesTheStoredFileFormByteForByte) {
  Json value = Json::parse(R"({"z":1,"a":{"nested":[1,2,{"k":null}],"empty":{},"none":[]},
      "s":"quote\" back\\ tab\t nl\n ctl\u0001 del\u007f zh\u4e2d","b":true,"f":1.5})");
  // Keys come out sorted although "z" was read first, and empty containers stay on one line.
  // U+0001 is escaped, while U+007F and the Chinese character are written as raw UTF-8 bytes.
  // There is no newline at the end.
  const std::string expected =
      "{\n"
      "  \"a\": {\n"
      "    \"empty\": {},\n"
      "    \"nested\": [\n"
      "      1,\n"
      "      2,\n"
      "      {\n"
      "        \"k\": null\n"
      "      }\n"
      "    ],\n"
      "    \"none\": []\n"
      "  },\n"
      "  \"b\": true,\n"
      "  \"f\": 1.5,\n"
      "  \"s\": \"quote\\\" back\\\\ tab\\t nl\\n ctl\\u0001 del\x7f zh\xE4\xB8\xAD\",\n"
      "  \"z\": 1\n"
      "}";
  EXPECT_EQ(to_pretty_json(value).value(), expected);
  EXPECT_EQ(to_pretty_json(Json::object()).value(), "{}");
  EXPECT_EQ(to_pretty_json(Json::array()).value(), "[]");
}

TEST(JsonCompact, SortsKeysByBytesAndKeepsDeclaredOrderForRecords) {
  // Byte order puts "B" (0x42) before "a" (0x61), and "z" (0x7A) before "é", whose first byte is
  // 0xC3.
  Json sorted = {{"b", 1}, {"B", 2}, {"a", {{"\xC3\xA9", 1}, {"z", 2}}}};
  EXPECT_EQ(to_compact_json(sorted).value(), R"({"B":2,"a":{"z":2,"é":1},"b":1})");
  // OrderedJson keeps the order of insertion, so "version" stays ahead of "currentVersion" where
  // sorting would swap them.
  OrderedJson record;
  record["version"] = "1.2.0";
  record["currentVersion"] = "0.1.46";
  record["notes"] = nullptr;
  EXPECT_EQ(to_compact_json(record).value(), R"({"version":"1.2.0","currentVersion":"0.1.46","notes":null})");
}

TEST(JsonCompact, InvalidUtf8IsAnErrorNotACrash) {
  Json value = std::string("bad\xFF");
  auto text = to_compact_json(value);
  ASSERT_FALSE(text.ok());
  EXPECT_FALSE(text.error().empty());
}

TEST(JsonParse, ErrorsNamePositionsAndNeverTheText) {
  auto result = parse_json("{\n  \"key\": \"sk-secret\" x\n}");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "invalid JSON at line 2 column 22");
  EXPECT_EQ(result.error().message().find("secret"), std::string::npos);
  EXPECT_FALSE(parse_json("").ok());
  EXPECT_FALSE(parse_json("1 2").ok());
  EXPECT_TRUE(parse_json(" [1] \n").ok());
}

TEST(JsonParse, DuplicateKeysAreRefusedOnlyWhenAsked) {
  // Without the option the last value of a repeated key wins.
  EXPECT_EQ(parse_json(R"({"a":1,"a":2})").value()["a"], 2);
  // Names are compared within one object: the two "x" keys sit in different objects and are fine,
  // and it is the second "a" that is refused.
  auto strict = parse_json(R"({"a":{"x":1},"b":{"x":2},"a":3})", {.reject_duplicate_keys = true});
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error().kind, JsonParseError::Kind::DuplicateKey);
  EXPECT_TRUE(parse_json(R"({"a":{"x":1},"b":{"x":2}})", {.reject_duplicate_keys = true}).ok());
}

TEST(JsonParse, NestingIsCappedAt128) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json(nested(128)).ok());
  auto deep = parse_json(nested(129));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().kind, JsonParseError::Kind::TooDeep);
  // Far past the cap the answer must still be an error value; descending through every level first
  // could exhaust the stack.
  EXPECT_FALSE(parse_json(nested(100000)).ok());
}

TEST(JsonParse, ANulByteIsNeverTheEndOfTheText) {
  using namespace std::string_literals;
  // Each text with the byte offset of its NUL: the reader stops there and
  // refuses, where it once took the text before it for the whole document.
  const std::pair<std::string, std::size_t> cases[] = {
      {"{\"a\":1}\0{\"b\":2}"s, 7}, {"{\"a\":1}\0"s, 7}, {"[1,\0 2]"s, 3}, {"\"a\0b\""s, 2}, {"\0"s, 0},
  };
  for (const auto& [text, offset] : cases) {
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed.ok()) << offset;
    EXPECT_EQ(parsed.error().kind, JsonParseError::Kind::Syntax) << offset;
    // Columns count from 1: in {"a":1} followed by a NUL, the NUL has offset 7 and is reported at
    // column 8.
    EXPECT_EQ(parsed.error().column, offset + 1) << offset;
  }
  EXPECT_EQ(parse_json(R"("a\u0000b")").value(), "a\0b"s);  // an escaped NUL is text like any other
}

TEST(JsonKeptNumbers, NumbersComeBackWithTheDigitsTheyWereWrittenWith) {
  // The number as written, and whether the value would otherwise come back changed.
  const std::pair<const char*, bool> cases[] = {
      {"123456789012345678901234567890", true},
      {"-123456789012345678901234567890", true},
      {"18446744073709551616", true},
      {"-0", true},
      {"1.50", true},
      {"1E5", true},
      {"0.1000000000000000055511151231257827", true},
      {"18446744073709551615", false},
      {"-9223372036854775808", false},
      {"0", false},
      {"1.5", false},
      {"-2.5e-07", false},
  };
  for (const auto& [number, kept] : cases) {
    // The number stands both in an array and as a member. Beside it, a string with an escaped
    // quote and the digits 1e2 must not be mistaken for a number. The keys are already sorted, so
    // compact output can equal the input.
    const std::string text = std::string(R"({"a":[)") + number + R"(,"x\"1e2"],"z":)" + number + "}";
    auto parsed = parse_json(text, {.keep_number_text = true});
    ASSERT_TRUE(parsed.ok()) << number;
    EXPECT_EQ(to_compact_json(*parsed).value(), text) << number;
    EXPECT_EQ(to_pretty_json(*parsed).value(),
              std::string("{\n  \"a\": [\n    ") + number + ",\n    \"x\\\"1e2\"\n  ],\n  \"z\": " + number + "\n}")
        << number;
    // Text is kept only where a plain number would not reproduce it: 18446744073709551615 fits 64
    // unsigned bits and stays a number, while one more does not fit and is kept as text. A kept
    // value no longer answers to is_number().
    EXPECT_EQ(kept_number_text((*parsed)["z"]), kept ? std::optional<std::string>(number) : std::nullopt) << number;
    EXPECT_EQ((*parsed)["z"].is_number(), !kept) << number;
  }
  // Without the option the reader gives plain numbers, as every answer needs.
  EXPECT_EQ(to_compact_json(parse_json("[1.50,-0]").value()).value(), "[1.5,0]");
}

}  // namespace
}  // namespace tavro
