/*
 * Checks which file names count as leftovers of the former session storage, and that the cleanup
 * deletes just those from a directory. The cleanup's result tells whether the whole walk
 * succeeded, so the tests look at both the result and the files left on disk.
 */
#include "gateway/legacy_session_files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavro::gateway {
namespace {

// A name matches only as a whole: the base name alone, or the base name followed by a dot, one or
// more digits and ".tmp".
TEST(LegacySessionFiles, NameRule) {
  struct Case {
    const char* name;
    bool legacy;
  };
  const Case cases[] = {
      {"account-session.json", true},
      {"account-session.json.17.tmp", true},
      {"account-session.json.0.tmp", true},
      {"account-session.json..tmp", false},    // no digit between
      {"account-session.json.1a.tmp", false},  // a letter among the digits
      {"ACCOUNT-SESSION.JSON", false},         // case matters
      {"account-session.json.bak", false},
      {"account-session.json.17.tmp.x", false},
      {"account-session.json.17", false},
      {"xaccount-session.json", false},
      {"session.dpapi", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_legacy_session_file_name(c.name), c.legacy) << c.name;
}

TEST(LegacySessionFiles, RemovesOnlyLegacyFiles) {
  testing::TempDir dir;
  // Mixes two names that match the rule with near misses and the current session file, which must
  // survive.
  for (const char* name : {"account-session.json", "account-session.json.17.tmp", "account-session.json..tmp",
                           "ACCOUNT-SESSION.JSON", "session.dpapi"}) {
    testing::write_file(dir / name, "x");
  }
  ASSERT_TRUE(remove_legacy_session_files(dir.path()).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "account-session.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "account-session.json.17.tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir / "account-session.json..tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir / "ACCOUNT-SESSION.JSON"));
  EXPECT_TRUE(std::filesystem::exists(dir / "session.dpapi"));
}

TEST(LegacySessionFiles, AMissingDirectoryIsNothingToRemove) {
  testing::TempDir dir;
  // A directory that does not exist counts as success, so a first run needs no special handling.
  EXPECT_TRUE(remove_legacy_session_files(dir / "absent").ok());
}

TEST(LegacySessionFiles, AFailedDeletionIsKeptWhileTheWalkGoesOn) {
  testing::TempDir dir;
  // A non-empty directory cannot be deleted as a file: the failure is kept, and the
  // other legacy file is still removed.
  testing::write_file(dir / "account-session.json" / "inside", "x");
  testing::write_file(dir / "account-session.json.5.tmp", "x");
  auto result = remove_legacy_session_files(dir.path());
  // The result reports the failure even though a later or earlier deletion in the same walk
  // succeeded.
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "account-session.json.5.tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir / "account-session.json" / "inside"));
}

TEST(LegacySessionFiles, AnUnlistableDirectoryFailsAtOnce) {
  testing::TempDir dir;
  // The path exists but is a plain file, so it cannot be listed; unlike a missing directory, this
  // is an error.
  testing::write_file(dir / "not-a-directory", "x");
  EXPECT_FALSE(remove_legacy_session_files(dir / "not-a-directory").ok());
}

}  // namespace
}  // namespace tavro::gateway
