/*
 * Pins the exact output of the hashing, UUID and error-text helpers. Digests and messages are
 * compared whole, so one changed character fails a test.
 */
#include "core/ids.h"

#include <set>

#include <gtest/gtest.h>

#include "core/local_error.h"

namespace tavro {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 pieces;
  // The digest may not depend on how the input is split: "a" then "bc" must hash as "abc" does.
  pieces.update("a");
  pieces.update("bc");
  EXPECT_EQ(pieces.hex_digest(), sha256_hex("abc"));
}

TEST(Uuid, VersionFourCanonicalAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_uuid_v4();
    ASSERT_TRUE(is_canonical_uuid(id)) << id;
    // Counting hyphens, index 14 opens the third group and holds the version. Index 19 opens the
    // fourth, whose top two bits are binary 10, which leaves 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_FALSE(is_canonical_uuid("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  EXPECT_FALSE(is_canonical_uuid("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
}

TEST(LocalError, ContextHelpersJoinCodeAndErrorPart) {
  EXPECT_EQ(with_strip_prefix_error_context("unsafe_path"), "unsafe_path: prefix not found");
  EXPECT_EQ(with_text_error_context("plan_expired", "Scan again"), "plan_expired: Scan again");
  EXPECT_EQ(with_io_error_context("read_failed", io_error_from_errno(ENOENT)),
            "read_failed: No such file or directory (os error 2)");
  EXPECT_EQ(with_toml_error_context("invalid_config", TomlError{3, 7}),
            "invalid_config: TOML parse error at line 3 column 7");
  EXPECT_EQ(home_unavailable_error(), "home_unavailable");
  // The code is the text before the colon; a text without a colon comes back whole.
  EXPECT_EQ(local_error_code("plan_stale: A source file changed"), "plan_stale");
  EXPECT_EQ(local_error_code("network_error"), "network_error");
}

}  // namespace
}  // namespace tavro
