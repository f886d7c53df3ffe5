/*
 * Checks that the package reader accepts a plain ustar archive in gzip and refuses everything else
 * with a fixed message. One test reads the output of the system's tar; the others build archives
 * in memory, so that a single header field or length can be made wrong. Most cases run through
 * outcome(), which turns a result into comparable text, and the tables include an intact archive
 * so that a refusal can be put down to the one change. A refusal covers the whole archive,
 * including the entries before the bad one.
 */
#include "core/package_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/tar_builder.h"
#include "support/temp_dir.h"

namespace tavro {
namespace {

using testing::tar_entry;
using testing::TarBuilder;
using testing::TarEntry;

// The refusal's text, or "ok".
std::string outcome(const std::string& gzip_bytes) {
  auto archive = read_package_archive(gzip_bytes);
  return archive ? "ok" : archive.error();
}

TEST(PackageArchive, AnArchiveOfGnuTarIsReadWithItsFoldersFilesAndModes) {
  testing::TempDir dir;
  testing::write_file(dir / "pkg" / "tavro-connect", "#!/bin/sh\necho 1\n");
  // 3000 bytes fill five 512-byte blocks and 440 bytes of a sixth, so the reader must join blocks
  // and drop the padding.
  testing::write_file(dir / "pkg" / "share" / "icon.png", std::string(3000, '\x89'));
  // Modes are set explicitly because those of new files depend on the umask.
  std::filesystem::permissions(dir / "pkg" / "tavro-connect", std::filesystem::perms(0755));
  std::filesystem::permissions(dir / "pkg" / "share" / "icon.png", std::filesystem::perms(0644));
  // Sorting by name fixes the entry order that the indexes below rely on; otherwise it would
  // follow the directory's own order. The ustar format keeps out the extension headers that the
  // reader refuses.
  const std::string command = "tar --format=ustar --sort=name -C '" + dir.path().string() + "' -czf '" +
                              (dir / "pkg.tar.gz").string() + "' pkg";
  ASSERT_EQ(std::system(command.c_str()), 0);

  auto archive = read_package_archive(testing::read_file(dir / "pkg.tar.gz"));
  ASSERT_TRUE(archive) << archive.error();
  // Stops the test here if an entry is absent, since the lines below index up to 3.
  ASSERT_EQ(archive->entries.size(), 4u);
  const auto& entries = archive->entries;
  EXPECT_EQ(entries[0].path, "pkg");
  EXPECT_EQ(entries[0].kind, ArchiveEntry::Kind::Directory);
  EXPECT_EQ(entries[1].path, "pkg/share");
  EXPECT_EQ(entries[2].path, "pkg/share/icon.png");
  EXPECT_EQ(archive->data(entries[2]), std::string(3000, '\x89'));
  EXPECT_EQ(entries[2].mode, 0644u);
  EXPECT_EQ(entries[3].path, "pkg/tavro-connect");
  EXPECT_EQ(entries[3].kind, ArchiveEntry::Kind::File);
  EXPECT_EQ(entries[3].mode, 0755u);
  EXPECT_EQ(archive->data(entries[3]), "#!/bin/sh\necho 1\n");
}

TEST(PackageArchive, PathsAreTakenRelativeToTheirFolder) {
  // An empty string means the folder itself, while nullopt means the path is refused.
  struct Case {
    const char* path;
    std::optional<std::string> contained;
  };
  const Case cases[] = {
      {"pkg/bin/x", "pkg/bin/x"}, {"./pkg//x/", "pkg/x"},   {".", ""},
      {"pkg/./x", "pkg/x"},       {"../x", std::nullopt},   {"pkg/../x", std::nullopt},
      {"pkg/..", std::nullopt},   {"/etc/x", std::nullopt}, {"..", std::nullopt},
      {"pkg/..x", "pkg/..x"},
  };
  // Any ".." component is refused, even in "pkg/../x", which would still end inside the folder.
  // "pkg/..x" passes because the dots are only part of a name.
  for (const auto& c : cases) EXPECT_EQ(contained_entry_path(c.path), c.contained) << c.path;
}

TEST(PackageArchive, EveryEntryThatCouldLeaveItsFolderOrIsNotAPlainFileOrFolderRefusesTheWholeArchive) {
  // The entry under test comes last, after a valid folder and program, so an "ok" cannot come from
  // an archive that was empty to begin with. It also gives "a path named twice" an earlier entry
  // to collide with.
  const auto with = [](TarEntry entry) {
    return TarBuilder().folder("pkg").file("pkg/tavro-connect", "program", 0755).add(entry).tar_gz();
  };
  const std::string good = with(tar_entry("pkg/readme", '0', "text"));
  struct Case {
    const char* what;
    std::string archive;
    std::string expected;
  };
  // The character is the tar type flag: '0' is a file, '1' a hard link, '2' a symbolic link. Where
  // a fifth argument is given it is the ustar prefix, which is joined before the name: "pkg/.."
  // and "escape" make "pkg/../escape", so checking the name alone would miss it.
  const Case cases[] = {
      {"a plain package", good, "ok"},
      {"a name with ..", with(tar_entry("pkg/../../escape", '0', "x")), "package_refused: An entry leaves its folder"},
      {"a prefix with ..", with(tar_entry("escape", '0', "x", {}, "pkg/..")),
       "package_refused: An entry leaves its folder"},
      {"an absolute path", with(tar_entry("/tmp/escape", '0', "x")), "package_refused: An entry has an absolute path"},
      {"an absolute prefix", with(tar_entry("escape", '0', "x", {}, "/tmp")),
       "package_refused: An entry has an absolute path"},
      {"a symbolic link", with(tar_entry("pkg/link", '2', {}, "/etc/passwd")), "package_refused: An entry is a link"},
      {"a hard link", with(tar_entry("pkg/hard", '1', {}, "pkg/tavro-connect")), "package_refused: An entry is a link"},
      {"a character device", with(tar_entry("pkg/tty", '3')), "package_refused: An entry is a device"},
      {"a block device", with(tar_entry("pkg/disk", '4')), "package_refused: An entry is a device"},
      {"a FIFO", with(tar_entry("pkg/fifo", '6')), "package_refused: An entry is a FIFO"},
      {"a pax header", with(tar_entry("pkg/pax", 'x')),
       "package_refused: An entry is of a kind other than a file or a folder"},
      {"a long GNU name", with(tar_entry("././@LongLink", 'L')),
       "package_refused: An entry is of a kind other than a file or a folder"},
      {"a path named twice", with(tar_entry("pkg/tavro-connect", '0', "other")),
       "package_refused: The archive names one path twice"},
      {"a file named after the folder itself", with(tar_entry("./", '0', "x")),
       "package_refused: A file entry names the folder itself"},
      {"an entry without a name", with(tar_entry("", '0', "x")), "package_refused: An entry has no name"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.archive), c.expected) << c.what;
}

TEST(PackageArchive, DamagedOrTruncatedArchivesAreRefused) {
  // The layout behind the cuts below: a header block for the folder, one for the file, ten blocks
  // for its 5000 bytes, then two end blocks of zeros.
  const std::string tar = TarBuilder().folder("pkg").file("pkg/tavro-connect", std::string(5000, 'p'), 0755).tar();
  const std::string good = testing::gzip(tar);
  std::string bad_checksum = tar;
  // Offset 600 is byte 88 of the second header, past the 17 characters of the name. The path still
  // reads the same, so only the checksum reveals the change.
  bad_checksum[600] ^= 1;  // a byte of the second header's name
  TarEntry gnu_form = tar_entry("pkg/x", '0', "x");
  // The explicit length 8 keeps the final NUL in the magic.
  gnu_form.magic = std::string("ustar  \0", 8);  // the older GNU form, whose prefix field means something else
  const std::string not_ustar = TarBuilder().folder("pkg").add(gnu_form).tar();
  TarEntry huge = tar_entry("pkg/x", '0', "x");
  // The high bit of the first byte marks a binary size instead of octal digits. The value is 1,
  // which agrees with the one byte of content, so it is the form that gets refused.
  huge.size_field = std::string("\x80\0\0\0\0\0\0\0\0\0\0\x01", 12);
  const std::string base256_size = TarBuilder().folder("pkg").add(huge).tar();
  const std::string trailing = tar + "garbage";
  struct Case {
    const char* what;
    std::string archive;
    std::string expected;
  };
  // The two layers are cut separately. Dropping the last 4 bytes of the gzip stream removes only
  // its length trailer, yet must be noticed. The cut tars are compressed again into complete gzip
  // streams, so their errors come from the tar reader: 12 blocks hold all the data but no end
  // block, and 13 hold just one.
  const Case cases[] = {
      {"the whole archive", good, "ok"},
      {"the gzip stream cut short", good.substr(0, good.size() / 2), "package_refused: The package ends early"},
      {"the gzip stream without its last bytes", good.substr(0, good.size() - 4),
       "package_refused: The package ends early"},
      {"nothing at all", "", "package_refused: The package ends early"},
      {"not gzip", tar, "package_refused: The package is not a readable gzip stream"},
      {"bytes after the gzip stream", good + "x", "package_refused: The package has bytes after its end"},
      {"the tar cut inside a file", testing::gzip(tar.substr(0, 512 + 512 + 2048)),
       "package_refused: The archive ends early"},
      {"the tar cut after a header", testing::gzip(tar.substr(0, 1024)), "package_refused: The archive ends early"},
      {"the tar without its end blocks", testing::gzip(tar.substr(0, 512 * 12)),
       "package_refused: The archive ends early"},
      {"the tar with one end block only", testing::gzip(tar.substr(0, 512 * 13)),
       "package_refused: The archive ends early"},
      {"a damaged header", testing::gzip(bad_checksum), "package_refused: An archive header is damaged"},
      {"another archive form", testing::gzip(not_ustar), "package_refused: The archive is not in the ustar form"},
      {"a size in base 256", testing::gzip(base256_size), "package_refused: An archive header is damaged"},
      {"data after the end blocks", testing::gzip(trailing), "package_refused: The archive has data after its end"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.archive), c.expected) << c.what;
}

TEST(PackageArchive, APackageThatGrowsBeyondItsLimitIsRefusedWhileItGrows) {
  // 4 MiB of zeros compress to a small fraction of that, well under the 1 MiB limit used below, so
  // the refusal has to come from counting unpacked bytes.
  const std::string archive = TarBuilder().file("pkg/big", std::string(4 << 20, '\0')).tar_gz();
  EXPECT_TRUE(read_package_archive(archive));
  auto limited = read_package_archive(archive, 1 << 20);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error(), "package_refused: The package grows beyond its limit");
}

}  // namespace
}  // namespace tavro
