/*
 * Runs the atomic file writer against real temporary directories and checks the bytes and mode
 * left at the target, and that no ".tavro-" entry stays beside it. write_file_atomic takes
 * finished text; write_file_atomic_with takes a callback that fills the open file and, optionally,
 * a second one that runs while the temporary file still exists. Failures come back as values whose
 * text starts with a code such as "write_failed: ", so the tests compare strings.
 */
#include "engine/atomic_write.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>

#include "core/ids.h"
#include "support/temp_dir.h"

namespace tavro {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Looks at the direct entries of `dir` and does not descend, so callers pass the directory that
// holds the target. With position 0, rfind can match at the start of the name alone, which makes
// it a prefix test.
std::vector<std::string> temporary_files_in(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".tavro-", 0) == 0) found.push_back(name);
  }
  return found;
}

using testing::permissions_of;

TEST(WriteFileAtomic, CreatesMissingParentsAndANewPrivateFile) {
  TempDir dir;
  const auto target = dir / "home" / ".codex" / "config.toml";
  ASSERT_TRUE(write_file_atomic(target, "model = \"x\"\n"));
  EXPECT_EQ(read_file(target), "model = \"x\"\n");
  EXPECT_EQ(permissions_of(target), 0600u);
  EXPECT_EQ(permissions_of(dir / "home"), 0700u);
  EXPECT_TRUE(temporary_files_in(target.parent_path()).empty());
}

TEST(WriteFileAtomic, AReplacedFileKeepsItsPermissions) {
  TempDir dir;
  const auto target = dir / "settings.json";
  write_file(target, "old");
  // chmod is not subject to the umask, so the starting mode is exact. 0640 also differs from the
  // 0600 a new file gets, so a writer that dropped the old mode would be noticed.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(write_file_atomic(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(permissions_of(target), 0640u);
}

TEST(WriteFileAtomic, TheTemporaryFileIsTheOwnersAloneWhateverTheTargetsMode) {
  // The target's mode before, the mode asked for, and the written file's mode.
  struct Case {
    std::uint32_t before;
    TargetPermissions permissions;
    // OwnerOnly means a fixed 0600, not the old mode cut down to the owner's bits: 0400 & 0600
    // would stay 0400, but 0600 is expected.
    std::uint32_t after;
  } cases[] = {
      {0644, TargetPermissions::KeepTarget, 0644},
      {0666, TargetPermissions::KeepTarget, 0666},
      {0644, TargetPermissions::OwnerOnly, 0600},
      {0400, TargetPermissions::OwnerOnly, 0600},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto target = dir / "auth.json";
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
    std::vector<std::uint32_t> temporary_modes;
    const auto content = [](platform::File& file) -> Status {
      if (!file.write_all("{\"OPENAI_API_KEY\": \"sk-new\"}")) return fail(std::string("write"));
      return {};
    };
    // Runs after the content is written and before the target is replaced, the one moment when a
    // test can see the temporary file's mode.
    const auto before_replace = [&]() -> Status {
      for (const auto& name : temporary_files_in(dir.path())) temporary_modes.push_back(permissions_of(dir / name));
      return {};
    };
    ASSERT_TRUE(write_file_atomic_with(target, content, before_replace, c.permissions)) << c.before;
    // Comparing the whole vector also shows that the hook ran and found exactly one temporary
    // file. The mode in a failure message prints in decimal, so 0644 appears as 420.
    EXPECT_EQ(temporary_modes, std::vector<std::uint32_t>{0600u}) << c.before;
    EXPECT_EQ(permissions_of(target), c.after) << c.before;
  }
}

TEST(WriteFileAtomic, ALinkAtTheTargetIsReplacedNotFollowed) {
  TempDir dir;
  write_file(dir / "outside", "outside");
  std::filesystem::create_symlink(dir / "outside", dir / "config.toml");
  ASSERT_TRUE(write_file_atomic(dir / "config.toml", "new"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "config.toml"));
  EXPECT_EQ(read_file(dir / "config.toml"), "new");
  EXPECT_EQ(read_file(dir / "outside"), "outside");
}

TEST(WriteFileAtomic, ATargetWithoutParentIsRefused) {
  // "config.toml" has an empty parent path, and the current directory is not assumed in its place.
  // For "/" parent_path() is "/" itself, so testing for an empty parent would not be enough to
  // refuse it.
  for (const char* target : {"", "/", "config.toml"}) {
    EXPECT_EQ(write_file_atomic(target, "x").error(), "unsafe_path: Missing parent directory") << target;
  }
}

TEST(WriteFileAtomic, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  const auto target = dir / "config.toml";
  write_file(target / "occupied", "x");  // a non-empty directory cannot be replaced by a file
  auto written = write_file_atomic(target, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().rfind("write_failed: ", 0), 0u) << written.error();
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_TRUE(temporary_files_in(dir.path()).empty());
}

TEST(WriteFileAtomic, ADiskThatFillsUpLeavesTheOldBytesAndNoTemporaryFile) {
  TempDir dir;
  const auto target = dir / "auth.json";
  write_file(target, "old");
  // A file-size limit makes the kernel refuse the write as a full disk would
  // (EFBIG); its signal would end the process instead, so it is ignored meanwhile.
  auto* previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  // Lowers the soft limit and keeps the hard one, so the process may raise it again afterwards.
  // The 64 KiB written below is far past these 1024 bytes.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = write_file_atomic(target, std::string(64 * 1024, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  // Checked after the limit and the handler are back in place: a failing ASSERT leaves the test at
  // once, and both settings belong to the whole process.
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().rfind("write_failed: File too large", 0), 0u) << written.error();
  EXPECT_EQ(read_file(target), "old");
  EXPECT_TRUE(temporary_files_in(dir.path()).empty());
}

TEST(WriteFileAtomic, AStreamedContentThatFailsIsAnsweredWithItsOwnErrorAndCleanedUp) {
  TempDir dir;
  const auto target = dir / "session.jsonl";
  write_file(target, "old");
  auto written = write_file_atomic_with(target, [](platform::File& file) -> Status {
    if (!file.write_all("half of it")) return fail(std::string("write_failed: unexpected"));
    return fail(std::string("plan_stale: Session changed while copying"));
  });
  // The callback's error arrives unchanged, without a "write_failed: " prefix, so callers can
  // still tell a stale plan from a failed write.
  EXPECT_EQ(written.error(), "plan_stale: Session changed while copying");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_TRUE(temporary_files_in(dir.path()).empty());
}

TEST(WriteFileAtomic, TemporaryNamesCarryAFreshUuid) {
  const std::string name = temporary_file_name();
  // The prefix takes 7 characters, the UUID 36 (positions 7 to 42) and ".tmp" the last 4, from 43.
  // This must be an ASSERT, because substr throws when its start lies past the end.
  ASSERT_EQ(name.size(), 7u + 36u + 4u);
  EXPECT_EQ(name.substr(0, 7), ".tavro-");
  EXPECT_TRUE(is_canonical_uuid(name.substr(7, 36)));
  EXPECT_EQ(name.substr(43), ".tmp");
  EXPECT_NE(temporary_file_name(), name);
}

}  // namespace
}  // namespace tavro
