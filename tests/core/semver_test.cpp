/*
 * Checks strict parsing and the two comparisons of versions. Accepted texts must print back
 * unchanged, and the ordering test relies on parsing to build its values.
 */
#include "core/semver.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(SemVer, ParsesStrictTextOnly) {
  // Leading zeros are allowed in build data ("1.0.0+001") but not in a numeric pre-release part
  // ("1.2.3-01"). 18446744073709551615 is the largest 64-bit unsigned value; one more is refused,
  // not wrapped.
  for (const char* good :
       {"0.0.0", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0-x.7.z.92",
        "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0+001", "1.0.0--", "18446744073709551615.0.0"}) {
    auto v = parse_semver(good);
    ASSERT_TRUE(v.has_value()) << good;
    EXPECT_EQ(v->to_string(), good);
  }
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b",
        "1.2.3-a_b", " 1.2.3", "1.2.3 ", "1.2.-3", "18446744073709551616.0.0", "1.0.0.0"}) {
    EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
  }
}

TEST(SemVer, OrdersByPrecedenceThenBuild) {
  // Each is below the next.
  const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                             "1.0.0+1",      "1.0.0+2",       "1.0.0+10",         "1.0.0+a",
                             "1.0.0+a.1",    "1.0.9",         "1.0.10",           "2.0.0"};
  // Neighbours are compared in both directions. Numeric parts compare as numbers, so beta.2 is
  // below beta.11 and +2 below +10.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = *parse_semver(ascending[i]);
    auto b = *parse_semver(ascending[i + 1]);
    EXPECT_TRUE(compare_semver(a, b) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_semver(b, a) > 0);
  }
  // Precedence ignores build data, so these tie here although compare_semver puts +1 below +2.
  EXPECT_TRUE(compare_semver_precedence(*parse_semver("1.0.0+1"), *parse_semver("1.0.0+2")) == 0);
  EXPECT_TRUE(compare_semver(*parse_semver("1.0.0+1"), *parse_semver("1.0.0+1")) == 0);
}

}  // namespace
}  // namespace tavro
