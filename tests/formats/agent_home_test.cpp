/*
 * Checks how validate_data_dir turns a JSON payload with a home entry into a directory path, or
 * into an error text that starts with a code. The first test needs no files. The others build real
 * directories, links and files under a TempDir, because the answer depends on what is on disk. An
 * accepted path comes back canonical, an unusable one gives unsafe_path, and a failed look-up
 * gives read_failed.
 */
#include "formats/agent_home.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavro::formats {
namespace {

using testing::TempDir;
using testing::write_file;

Json home_payload(const std::filesystem::path& home) { return Json{{"home", home.string()}}; }

TEST(ValidateDataDir, RefusesWhatIsNotAnAbsoluteHome) {
  struct Case {
    Json payload;
    std::string error;
  };
  // A payload without a usable string is invalid_input; a string that makes a bad path is
  // unsafe_path. Blank includes non-ASCII spaces (U+3000, U+00A0). A .. is refused even where the
  // path would resolve to a harmless directory.
  const Case cases[] = {
      {Json::object(), "invalid_input: home is required"},
      {Json{{"home", "   "}}, "invalid_input: home is required"},
      {Json{{"home", "\u3000\u00a0"}}, "invalid_input: home is required"},
      {Json{{"home", 5}}, "invalid_input: home is required"},
      {Json("/tmp"), "invalid_input: home is required"},
      {Json{{"home", "relative/home"}}, "unsafe_path: An absolute data directory is required"},
      {Json{{"home", " /tmp"}}, "unsafe_path: An absolute data directory is required"},  // used untrimmed
      {Json{{"home", "/tmp/../etc"}}, "unsafe_path: An absolute data directory is required"},
      {Json{{"home", "/tmp/x/.."}}, "unsafe_path: An absolute data directory is required"},
      {Json{{"home", "/"}}, "unsafe_path: Invalid data directory"},
      {Json{{"home", "/./"}}, "unsafe_path: Invalid data directory"},
  };
  for (const auto& c : cases) {
    auto result = validate_data_dir(c.payload);
    ASSERT_FALSE(result) << c.payload.dump();
    EXPECT_EQ(result.error(), c.error) << c.payload.dump();
  }
}

TEST(ValidateDataDir, AnExistingHomeIsItsCanonicalForm) {
  TempDir dir;
  std::filesystem::create_directories(dir / "home" / ".codex");
  const auto canonical = std::filesystem::canonical(dir / "home" / ".codex");
  EXPECT_EQ(*validate_data_dir(home_payload(dir / "home" / ".codex")), canonical);
  // Same directory, spelled with an extra /./ and a trailing slash; neither may survive in the
  // result.
  EXPECT_EQ(*validate_data_dir(Json{{"home", (dir / "home" / "." / ".codex").string() + "/"}}), canonical);
}

TEST(ValidateDataDir, AMissingHomeIsTheCanonicalAncestorWithTheRest) {
  TempDir dir;
  std::filesystem::create_directories(dir / "home");
  // Two components are missing here, so the part that exists is resolved and the rest is appended
  // as given.
  const auto result = validate_data_dir(home_payload(dir / "home" / ".kimi" / "deeper"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, std::filesystem::canonical(dir / "home") / ".kimi" / "deeper");
  EXPECT_FALSE(std::filesystem::exists(dir / "home" / ".kimi"));  // nothing is created
}

TEST(ValidateDataDir, RefusesALinkOnAnyComponent) {
  TempDir dir;
  std::filesystem::create_directories(dir / "real" / ".codex");
  std::filesystem::create_directory_symlink(dir / "real", dir / "linked-parent");
  std::filesystem::create_directory_symlink(dir / "real" / ".codex", dir / "real" / "linked-home");
  std::filesystem::create_directory_symlink(dir / "nowhere", dir / "real" / "dangling");
  // One refusal for a link as parent, as the home itself, above missing components, or dangling.
  const std::string refusal = "unsafe_path: Symbolic-link directories are not supported";
  for (const auto& home :
       {dir / "linked-parent" / ".codex", dir / "real" / "linked-home", dir / "linked-parent" / "missing" / "deeper",
        // A link that leads nowhere yet would be followed once its target appears.
        dir / "real" / "dangling", dir / "real" / "dangling" / "below"}) {
    auto result = validate_data_dir(home_payload(home));
    ASSERT_FALSE(result) << home;
    EXPECT_EQ(result.error(), refusal) << home;
  }
}

TEST(ValidateDataDir, AFileIsNotAHomeAndNothingCanBeMadeBelowOne) {
  TempDir dir;
  write_file(dir / "file", "x");
  EXPECT_EQ(validate_data_dir(home_payload(dir / "file")).error(), "unsafe_path: Invalid data directory");
  EXPECT_EQ(validate_data_dir(home_payload(dir / "file" / "below")).error(), "unsafe_path: Invalid data directory");
}

TEST(ValidateDataDir, AComponentThatCannotBeLookedAtIsAnErrorNotMissing) {
  TempDir dir;
  // A name of 300 characters is over the usual limit of 255, so the look-up fails with something
  // other than not found. rfind with position 0 tests the prefix only and leaves the rest of the
  // message open.
  auto result = validate_data_dir(home_payload(dir / std::string(300, 'h') / "home"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind("read_failed: File name too long", 0), 0u) << result.error();
}

}  // namespace
}  // namespace tavro::formats
