#include "engine/config_read.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavro {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(ReadConfigFile, ReadsUpToExactlyFourMebibytes) {
  TempDir dir;
  const std::string at_limit(kMaxConfigBytes, 'a');
  write_file(dir / "at-limit.toml", at_limit);
  auto read = read_config_file(dir / "at-limit.toml");
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(read->value(), at_limit);

  write_file(dir / "over.toml", at_limit + "b");
  EXPECT_EQ(read_config_file(dir / "over.toml").error(), "invalid_config: Config exceeds 4 MiB limit");

  write_file(dir / "bytes.json", std::string("\xFF\x00\xFE", 3));  // no decoding here
  EXPECT_EQ(read_config_file(dir / "bytes.json")->value(), std::string("\xFF\x00\xFE", 3));
}

TEST(ReadConfigFile, AbsentOnlyWhenNotFound) {
  TempDir dir;
  write_file(dir / "file", "x");
  std::filesystem::create_symlink("loop", dir / "loop");
  for (const auto& path : {dir / "missing.json", dir / "missing-dir" / "settings.json", dir / "file" / "below"}) {
    auto read = read_config_file(path);
    ASSERT_TRUE(read) << path << ": " << read.error();
    EXPECT_FALSE(read->has_value()) << path;
  }
  auto looped = read_config_file(dir / "loop" / "settings.json");
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().rfind("read_failed: ", 0), 0u) << looped.error();
}

TEST(ReadConfigFile, RefusesLinksDirectoriesAndSpecialFiles) {
  TempDir dir;
  write_file(dir / "real.json", "{}");
  std::filesystem::create_symlink(dir / "real.json", dir / "link.json");
  std::filesystem::create_symlink(dir / "nowhere.json", dir / "dangling.json");
  std::filesystem::create_directory(dir / "dir.json");
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  const std::string refusal = "unsafe_path: A configuration target must be a regular file";
  // The FIFO would block a reader for ever; it is refused without being opened for a read.
  for (const auto& path : {dir / "link.json", dir / "dangling.json", dir / "dir.json", dir / "fifo.json"}) {
    auto read = read_config_file(path);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error(), refusal) << path;
  }
  EXPECT_EQ(read_config_file("/dev/null").error(), refusal);
}

}  // namespace
}  // namespace tavro
