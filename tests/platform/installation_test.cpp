/*
 * Builds a small installation tree in a temporary home and checks how it is recognised, how its
 * links are switched and how an old version is removed. The tree has a folder per version under
 * "versions", and the "current" link tells which one is in use. Recognition follows that link, and
 * removal follows "previous" but deletes only a folder that is plainly an unused version.
 */
#include "platform/installation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

class InstallationTest : public ::testing::Test {
 protected:
  InstallationTest() {
    testing::write_file(root() / "versions" / "1.0.0" / "tavro-connect", "program");
    // The link target is relative, so it is resolved from the folder that holds the link. home_ is
    // declared further down but, as a member, is already constructed when this body runs.
    fs::create_directory_symlink("versions/1.0.0", root() / "current");
  }
  fs::path root() const { return home_ / "tavro-connect"; }
  fs::path program() const { return root() / "versions" / "1.0.0" / "tavro-connect"; }

  testing::TempDir home_;
};

TEST_F(InstallationTest, OnlyTheProgramInTheFolderThatCurrentNamesIsInstalled) {
  auto found = find_installation(program());
  ASSERT_TRUE(found);
  // The root comes back canonical, so the expected value has to be resolved too in case the
  // temporary folder lies behind a link.
  EXPECT_EQ(found->root, fs::canonical(root()));
  EXPECT_EQ(found->current, "1.0.0");
  EXPECT_TRUE(find_installation(root() / "current" / "tavro-connect"));

  testing::write_file(root() / "versions" / "1.0.0" / "other", "program");
  testing::write_file(root() / "elsewhere" / "1.0.0" / "tavro-connect", "program");
  testing::write_file(root() / "versions" / "0.9.0" / "tavro-connect", "program");
  const fs::path not_installed[] = {
      root() / "versions" / "1.0.0" / "other",           // another name
      root() / "elsewhere" / "1.0.0" / "tavro-connect",  // not under versions
      root() / "versions" / "0.9.0" / "tavro-connect",   // not current
      root() / "versions" / "2.0.0" / "tavro-connect",   // not there
  };
  for (const auto& path : not_installed) EXPECT_FALSE(find_installation(path)) << path;

  // A current that is a folder rather than a link, or a link to nowhere.
  fs::remove(root() / "current");
  fs::create_directory(root() / "current");
  EXPECT_FALSE(find_installation(program()));
  fs::remove(root() / "current");
  fs::create_directory_symlink("versions/3.0.0", root() / "current");
  EXPECT_FALSE(find_installation(program()));
}

TEST_F(InstallationTest, ALinkIsReplacedInOneStepAndLeavesNoTemporaryName) {
  // No 0.9.0 folder exists in this test: the link is written without checking that its target is
  // there. The fixture already made "current", so this call replaces a link, while the one for
  // "previous" creates one.
  ASSERT_TRUE(point_link(root() / "current", "versions/0.9.0"));
  EXPECT_EQ(fs::read_symlink(root() / "current"), "versions/0.9.0");
  ASSERT_TRUE(point_link(root() / "previous", "versions/1.0.0"));
  EXPECT_EQ(fs::read_symlink(root() / "previous"), "versions/1.0.0");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The full listing would show any helper name left beside the links.
  EXPECT_EQ(names, (std::vector<std::string>{"current", "previous", "versions"}));
  EXPECT_FALSE(point_link(root() / "missing" / "link", "x"));
}

TEST_F(InstallationTest, ThePreviousVersionGoesButNeverTheCurrentOneNorAnythingOutsideTheVersions) {
  testing::TempDir outside;
  testing::write_file(outside / "keep", "mine");
  testing::write_file(root() / "versions" / "0.9.0" / "tavro-connect", "old");
  const auto installation = *find_installation(program());
  struct Case {
    const char* what;
    fs::path previous;
    fs::path gone;  // empty: nothing but the link goes
  };
  // Starting with "versions/" is not enough to be removed: "versions/../../keep" climbs back out
  // above the root, and a name with a leading dot is not a version. Only the first case may delete
  // a folder.
  const Case cases[] = {
      {"the version replaced", "versions/0.9.0", root() / "versions" / "0.9.0"},
      {"the current version", "versions/1.0.0", {}},
      {"a folder outside", outside.path(), {}},
      {"a way out", "versions/../../keep", {}},
      {"a hidden unpack folder", "versions/.incoming-x", {}},
  };
  testing::write_file(root() / "versions" / ".incoming-x" / "f", "x");
  for (const auto& c : cases) {
    // The link is made afresh on each pass, which works only because the pass before removed it,
    // even when its target was left alone.
    fs::create_directory_symlink(c.previous, root() / "previous");
    remove_previous_version(installation);
    EXPECT_FALSE(fs::is_symlink(root() / "previous")) << c.what;
    if (!c.gone.empty()) {
      EXPECT_FALSE(fs::exists(c.gone)) << c.what;
    }
    EXPECT_TRUE(fs::exists(program())) << c.what;
    EXPECT_EQ(testing::read_file(outside / "keep"), "mine") << c.what;
    EXPECT_TRUE(fs::exists(root() / "versions" / ".incoming-x" / "f")) << c.what;
  }
}

}  // namespace
}  // namespace tavro::platform
