/*
 * Checks that required_payload_str returns a string field exactly as given, and refuses one that
 * is missing, blank or of another type, or a payload that is no object. It also pins the JSON form
 * of empty migration statistics.
 */
#include "core/payload_fields.h"

#include <gtest/gtest.h>

#include "engine/migration_stats.h"

namespace tavro {
namespace {

TEST(RequiredPayloadStr, ANonBlankStringIsUsedAsGiven) {
  // No value means the payload must be refused.
  struct Case {
    Json payload;
    std::optional<std::string> value;
  };
  // Blanks matter only for the test of emptiness: "  abc \t" comes back with its blanks, while "
  // " is refused.
  const Case cases[] = {
      {Json{{"planId", "abc"}}, "abc"},
      {Json{{"planId", "  abc \t"}}, "  abc \t"},  // untrimmed
      {Json{{"planId", "\u00a0x"}}, "\u00a0x"},
      {Json{{"planId", "   "}}, std::nullopt},
      {Json{{"planId", ""}}, std::nullopt},
      {Json{{"planId", "\u2003\u3000\n"}}, std::nullopt},  // Unicode white space only
      {Json{{"planId", 42}}, std::nullopt},
      {Json{{"planId", nullptr}}, std::nullopt},
      {Json{{"planId", Json::array({"abc"})}}, std::nullopt},
      {Json{{"planid", "abc"}}, std::nullopt},  // names compare exactly
      {Json::object(), std::nullopt},
      {Json(nullptr), std::nullopt},
      {Json("abc"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = required_payload_str(c.payload, "planId");
    if (c.value) {
      ASSERT_TRUE(result) << c.payload.dump();
      EXPECT_EQ(*result, *c.value);
    } else {
      ASSERT_FALSE(result) << c.payload.dump();
      EXPECT_EQ(result.error(), "invalid_input: planId is required");
    }
  }
  // The message names the field that was asked for.
  EXPECT_EQ(required_payload_str(Json::object(), "backupId").error(), "invalid_input: backupId is required");
}

TEST(EmptyMigrationStats, FiveUnsignedZerosInByteOrder) {
  const Json stats = engine::empty_migration_stats();
  EXPECT_EQ(stats.dump(),
            R"({"candidateSessions":0,"changedFiles":0,"scannedFiles":0,"skippedFiles":0,"sqliteRows":0})");
  // Signed and unsigned zeros print alike, so the text above cannot tell them apart and the type
  // is checked here.
  for (const auto& [key, value] : stats.items()) EXPECT_TRUE(value.is_number_unsigned()) << key;
}

}  // namespace
}  // namespace tavro
