/*
 * Runs the file helpers against real entries in a temporary directory and checks the exact errno
 * or reason they hand back. Each test builds its own directory, so the tests do not depend on one
 * another's files. The only process-wide state touched is the umask, which is put back at once.
 * The path rules at the end work on text alone and need no files.
 */
#include "platform/files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/windows_path_rules.h"
#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(EntryMetadata, OnlyNotFoundIsAbsent) {
  TempDir dir;
  write_file(dir / "file", "x");
  // The link names itself, so resolving anything below it can never finish and the system reports
  // ELOOP.
  std::filesystem::create_symlink("loop", dir / "loop");

  auto missing = entry_metadata(dir / "missing");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
  auto below_a_file = entry_metadata(dir / "file" / "below");  // ENOTDIR
  ASSERT_TRUE(below_a_file);
  EXPECT_FALSE(below_a_file->has_value());

  auto looped = entry_metadata(dir / "loop" / "below");  // ELOOP is a failure, not "absent"
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().code.value(), ELOOP);
  // One name of 300 characters is over the 255-byte limit that common file systems set for a
  // single path component.
  auto too_long = target_metadata(dir / std::string(300, 'a'));  // ENAMETOOLONG
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().code.value(), ENAMETOOLONG);
}

TEST(EntryMetadata, ALinkIsReportedAsALinkUnlessFollowed) {
  TempDir dir;
  write_file(dir / "file", "12345");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  EXPECT_EQ((*entry_metadata(dir / "link"))->kind, EntryKind::Link);
  const auto followed = *target_metadata(dir / "link");
  EXPECT_EQ(followed->kind, EntryKind::Regular);
  EXPECT_EQ(followed->size, 5u);
  EXPECT_EQ((*entry_metadata(dir.path()))->kind, EntryKind::Directory);
}

TEST(OpenRegularFile, RefusesLinksDirectoriesFifosAndSocketsWithoutBlocking) {
  TempDir dir;
  write_file(dir / "file", "content");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "sock").string();
  // The strict comparison leaves room for a closing zero byte. copy() does not write one, but the
  // address was zero-initialised, so the byte after the path is already zero.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  // Binding is what creates the socket entry in the directory; nothing has to listen on it for the
  // open below.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  auto file = open_regular_file(dir / "file");
  ASSERT_TRUE(file);
  char buffer[16];
  EXPECT_EQ(*file->read_full(buffer, sizeof buffer), 7u);

  EXPECT_EQ(open_regular_file(dir / "link").error().reason, OpenFailure::Reason::Link);
  EXPECT_EQ(open_regular_file(dir.path()).error().reason, OpenFailure::Reason::NotRegular);
  // A plain read-only open of a FIFO waits for a writer, and there is none here, so an
  // implementation that opened it that way would hang instead of failing.
  EXPECT_EQ(open_regular_file(dir / "fifo").error().reason, OpenFailure::Reason::NotRegular);
  EXPECT_EQ(open_regular_file("/dev/null").error().reason, OpenFailure::Reason::NotRegular);
  auto socket_open = open_regular_file(dir / "sock");  // sockets cannot be opened at all
  ASSERT_FALSE(socket_open);
  // The exact reason is left open; it just must not be mistaken for a link.
  EXPECT_NE(socket_open.error().reason, OpenFailure::Reason::Link);
  ::close(sock);
  auto missing = open_regular_file(dir / "missing");
  EXPECT_EQ(missing.error().reason, OpenFailure::Reason::Io);
  EXPECT_EQ(missing.error().error.code.value(), ENOENT);
}

TEST(CreateNewFile, NeverReplacesAndNeverFollowsALinkInItsPlace) {
  TempDir dir;
  write_file(dir / "existing", "old");
  // The target does not exist, so a create that followed the link would succeed and make
  // "elsewhere". EEXIST together with the missing target shows that the link itself counted as the
  // existing entry.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "dangling");

  EXPECT_EQ(create_new_file(dir / "existing", 0600).error().code.value(), EEXIST);
  EXPECT_EQ(create_new_file(dir / "dangling", 0600).error().code.value(), EEXIST);
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));

  // With this mask a plain create would turn 0644 into 0600. The mask belongs to the whole
  // process, so it is restored before the assertion that can leave the test early.
  const mode_t old_mask = ::umask(0077);
  auto made = create_new_file(dir / "new", 0644);
  ::umask(old_mask);
  ASSERT_TRUE(made);
  EXPECT_EQ((*entry_metadata(dir / "new"))->permissions, 0644u);  // exactly, whatever the umask
}

TEST(CreateDirectories, MakesEveryMissingAncestorAndRefusesAFileInTheWay) {
  TempDir dir;
  ASSERT_TRUE(create_directories(dir / "a" / "b" / "c", 0700));
  EXPECT_EQ((*entry_metadata(dir / "a" / "b" / "c"))->kind, EntryKind::Directory);
  // The requested mode applies to ancestors made on the way, not only to the last directory.
  EXPECT_EQ((*entry_metadata(dir / "a"))->permissions, 0700u);
  EXPECT_TRUE(create_directories(dir / "a" / "b", 0700));  // existing is fine
  write_file(dir / "file", "x");
  // A file in the middle of the path and a file at its end give the same ENOTDIR, so callers need
  // not tell the two apart.
  EXPECT_EQ(create_directories(dir / "file" / "sub", 0700).error().code.value(), ENOTDIR);
  EXPECT_EQ(create_directories(dir / "file", 0700).error().code.value(), ENOTDIR);
}

TEST(CanonicalPath, ResolvesLinksAndFailsForMissingPaths) {
  TempDir dir;
  std::filesystem::create_directories(dir / "real" / "inner");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  // The expected path is canonicalised too, because the temporary directory may itself be reached
  // through a link.
  const auto real = std::filesystem::canonical(dir / "real" / "inner");
  EXPECT_EQ(*canonical_path(dir / "link" / "inner"), real);
  EXPECT_EQ(*canonical_path(dir / "real" / "." / "inner"), real);
  EXPECT_EQ(canonical_path(dir / "missing").error().code.value(), ENOENT);
}

TEST(AbsolutePaths, NativeAndWindowsRules) {
  EXPECT_TRUE(is_absolute_path("/"));
  EXPECT_TRUE(is_absolute_path("/home/user"));
  EXPECT_FALSE(is_absolute_path(""));
  EXPECT_FALSE(is_absolute_path("home/user"));
  EXPECT_FALSE(is_absolute_path(" /home"));

  struct Case {
    const char* path;
    bool absolute;
  };
  // A drive letter needs a separator after its colon: "C:x" is relative to the current directory
  // of drive C, and "\Users" to the current drive. Two backslashes alone name no server, and "1:"
  // is not a drive letter.
  const Case cases[] = {
      {R"(C:\Users\me)", true}, {"c:/Users", true},        {R"(\\server\share\x)", true},
      {R"(\\?\C:\x)", true},    {R"(\\.\pipe\x)", true},   {"C:", false},
      {"C:x", false},           {R"(\Users)", false},      {"/Users", false},
      {R"(\\)", false},         {"relative\\path", false}, {"", false},
      {"1:\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_windows_absolute_path(c.path), c.absolute) << c.path;
}

}  // namespace
}  // namespace tavro::platform
