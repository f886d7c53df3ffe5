// Listing, removing and making directories without following links.
#include "platform/directories.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

using testing::TempDir;
using testing::write_file;

// Keeps only name and kind and sorts by name, because the order in which a file system hands out
// entries is not fixed. A list compared with the result must therefore stand in byte order, where
// "fifo" comes before "file" since 'f' sorts before 'l'.
std::vector<std::pair<std::string, EntryKind>> sorted(std::vector<DirectoryEntry> entries) {
  std::vector<std::pair<std::string, EntryKind>> named;
  for (const auto& entry : entries) named.emplace_back(entry.name.string(), entry.kind);
  std::sort(named.begin(), named.end());
  return named;
}

TEST(ListDirectory, NamesEachEntryWithTheKindOfTheEntryItself) {
  TempDir dir;
  write_file(dir / "file", "x");
  std::filesystem::create_directory(dir / "folder");
  write_file(dir / "folder" / "inside", "x");
  // The target is a real directory, so a listing that looked through the link would report
  // Directory here instead of Link.
  std::filesystem::create_symlink(dir / "folder", dir / "link-to-folder");
  // Nothing called "nowhere" exists, so an attempt to examine the target would fail; the entry
  // must still be listed, as a link.
  std::filesystem::create_symlink("nowhere", dir / "dangling");
  ::mkfifo((dir / "fifo").c_str(), 0600);

  auto listed = list_directory(dir.path());
  ASSERT_TRUE(listed) << listed.error().description();
  // "inside" is absent from the list: a listing stops at the first level and does not descend into
  // "folder".
  const std::vector<std::pair<std::string, EntryKind>> expected = {{"dangling", EntryKind::Link},
                                                                   {"fifo", EntryKind::Other},
                                                                   {"file", EntryKind::Regular},
                                                                   {"folder", EntryKind::Directory},
                                                                   {"link-to-folder", EntryKind::Link}};
  EXPECT_EQ(sorted(*listed), expected);
}

TEST(ListDirectory, AMissingDirectoryOrAFileIsAnError) {
  TempDir dir;
  write_file(dir / "file", "x");
  auto missing = list_directory(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code.value(), ENOENT);
  auto file = list_directory(dir / "file");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().code.value(), ENOTDIR);
  // The directory itself can be listed and holds one entry, "file"; asking for "missing" has not
  // created it.
  auto empty = list_directory(dir.path());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 1u);
}

TEST(RemoveEntry, RemovesAFileALinkOrAnEmptyDirectoryButNoTree) {
  TempDir dir;
  write_file(dir / "target", "kept");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  ASSERT_TRUE(remove_entry(dir / "link"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "link"));
  // The link pointed at a real file, so its content shows that the link itself went and not what
  // it names.
  EXPECT_EQ(testing::read_file(dir / "target"), "kept");

  std::filesystem::create_directory(dir / "empty");
  ASSERT_TRUE(remove_entry(dir / "empty"));
  EXPECT_FALSE(std::filesystem::exists(dir / "empty"));

  // Relies on write_file making the missing parent "full", which then has one entry and must be
  // refused with ENOTEMPTY rather than emptied.
  write_file(dir / "full" / "inside", "x");
  auto full = remove_entry(dir / "full");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().code.value(), ENOTEMPTY);
  // A path that does not exist is an error here, whereas remove_tree counts it as success.
  EXPECT_EQ(remove_entry(dir / "absent").error().code.value(), ENOENT);
}

TEST(RemoveTree, RemovesEverythingBelowButNothingALinkNames) {
  TempDir dir;
  write_file(dir / "outside" / "precious", "kept");
  write_file(dir / "tree" / "a" / "b" / "file", "x");
  // The link sits two levels down, so the rule is checked during the descent and not just at the
  // top: following it would delete "precious".
  std::filesystem::create_directory_symlink(dir / "outside", dir / "tree" / "a" / "link");
  ASSERT_TRUE(remove_tree(dir / "tree"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tree"));
  EXPECT_EQ(testing::read_file(dir / "outside" / "precious"), "kept");
  EXPECT_TRUE(remove_tree(dir / "tree"));  // nothing left to remove
}

TEST(TemporaryDirectory, IsPrivateFreshAndGoneWithItsContents) {
  std::filesystem::path made;
  {
    // Both directories are made with the same prefix and live at once, so their paths differ only
    // if each name gets a part of its own.
    auto first = TemporaryDirectory::create("tavro-test-");
    auto second = TemporaryDirectory::create("tavro-test-");
    ASSERT_TRUE(first && second);
    made = first->path();
    EXPECT_NE(made, second->path());
    EXPECT_TRUE(made.filename().string().starts_with("tavro-test-"));
    EXPECT_EQ(made.parent_path(), temporary_folder());
    struct stat info {};
    // lstat does not follow links, so a link to a directory would fail the S_ISDIR check below.
    ASSERT_EQ(::lstat(made.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    write_file(made / "left" / "behind", "x");
    // Ownership moves while the path stays the same. The directory must last as long as the new
    // owner, and the end of this block then removes it along with the nested file "left/behind".
    TemporaryDirectory moved(std::move(*first));
    EXPECT_EQ(moved.path(), made);
  }
  EXPECT_FALSE(std::filesystem::exists(made));
}

}  // namespace
}  // namespace tavro::platform
