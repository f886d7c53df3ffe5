/*
 * Sets and unsets variables through ScopedEnv and reads them back through the system reader, which
 * must tell an empty value from an absent one.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace tavro::platform {
namespace {

TEST(SystemEnvironment, ReadsTheProcessVariablesAsTheyStand) {
  testing::ScopedEnv env;
  env.set("TAVRO_TEST_SET", "a value");
  env.set("TAVRO_TEST_EMPTY", "");
  env.unset("TAVRO_TEST_UNSET");
  const EnvironmentReader& environment = system_environment();
  EXPECT_EQ(environment.value("TAVRO_TEST_SET"), "a value");
  EXPECT_EQ(environment.value("TAVRO_TEST_EMPTY"), "");
  EXPECT_EQ(environment.value("TAVRO_TEST_UNSET"), std::nullopt);
  // Names that name no variable.
  for (const std::string_view name :
       {std::string_view(""), std::string_view("TAVRO_TEST_SET=a"), std::string_view("TAVRO_TEST_SET\0x", 16)}) {
    // The third name has a NUL after its first 14 characters; cut there, it would wrongly find "a
    // value".
    EXPECT_EQ(environment.value(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace tavro::platform
