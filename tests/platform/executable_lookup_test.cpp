/*
 * Checks on real files what counts as an executable, then how candidate paths and search path
 * lists are formed here, and that the registry reader finds nothing on Linux.
 */
#include "platform/executable_lookup.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

using tavro::testing::TempDir;
using tavro::testing::write_file;

TEST(ExecutableLookup, OnlyRegularFilesWithTheExecuteBitCount) {
  TempDir dir;
  write_file(dir / "tool", "#!/bin/sh\n");
  ::chmod((dir / "tool").c_str(), 0755);
  write_file(dir / "plain", "#!/bin/sh\n");
  ::chmod((dir / "plain").c_str(), 0644);
  std::filesystem::create_directory(dir / "folder");
  ::chmod((dir / "folder").c_str(), 0755);
  std::filesystem::create_symlink(dir / "tool", dir / "linked");
  std::filesystem::create_symlink(dir / "missing", dir / "dangling");

  EXPECT_TRUE(is_executable_file(dir / "tool"));
  // The link is followed: the type and mode of its target decide, which is also why the dangling
  // one below fails.
  EXPECT_TRUE(is_executable_file(dir / "linked"));
  EXPECT_FALSE(is_executable_file(dir / "plain"));
  // The folder has mode 0755, so its execute bits are set; only the demand for a regular file
  // rules it out.
  EXPECT_FALSE(is_executable_file(dir / "folder"));
  EXPECT_FALSE(is_executable_file(dir / "dangling"));
  EXPECT_FALSE(is_executable_file(dir / "missing"));
}

TEST(ExecutableLookup, TheCandidateIsTheBareNameAndListsUseColons) {
  EXPECT_EQ(executable_candidates("/opt/bin", "codex"), std::vector<std::filesystem::path>{"/opt/bin/codex"});
  EXPECT_EQ(split_search_path_list("/a:/b"), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(join_search_path_list({"/a", "/b"}), "/a:/b");
}

TEST(SystemRegistry, HasNoKeysOnLinux) {
  const RegistryReader& registry = system_registry();
  // The answer is nullopt and not an empty list, so a key that is absent stays distinct from one
  // without subkeys.
  EXPECT_EQ(registry.subkey_names(RegistryRoot::CurrentUser, "Environment"), std::nullopt);
  EXPECT_EQ(registry.string_value(RegistryRoot::LocalMachine,
                                  "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path"),
            std::nullopt);
}

}  // namespace
}  // namespace tavro::platform
