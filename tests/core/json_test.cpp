#include "core/json.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(JsonPretty, MatchesTheStoredFileFormByteForByte) {
  Json value = Json::parse(R"({"z":1,"a":{"nested":[1,2,{"k":null}],"empty":{},"none":[]},
      "s":"quote\" back\\ tab\t nl\n ctl\u0001 del\u007f zh\u4e2d","b":true,"f":1.5})");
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
  Json sorted = {{"b", 1}, {"B", 2}, {"a", {{"\xC3\xA9", 1}, {"z", 2}}}};
  EXPECT_EQ(to_compact_json(sorted).value(), R"({"B":2,"a":{"z":2,"é":1},"b":1})");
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
  EXPECT_EQ(parse_json(R"({"a":1,"a":2})").value()["a"], 2);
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
  EXPECT_FALSE(parse_json(nested(100000)).ok());
}

}  // namespace
}  // namespace tavro
