/*
 * Checks which entries remove_leftover_temporaries deletes from the folders it is given: regular
 * files with the exact temporary name that no process has open. One folder is filled with names
 * that match, names that nearly match, and matching names that must stay for another reason, and a
 * single call has to sort them all.
 */
#include "engine/leftover_temporaries.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/atomic_write.h"
#include "support/held_child.h"
#include "support/temp_dir.h"

namespace tavro::engine {
namespace {

using testing::HeldChild;
using testing::TempDir;
using testing::write_file;

const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(LeftoverTemporaries, OnlyTheProgramsOwnFilesWhoseWriterIsGoneAreRemoved) {
  TempDir tmp;
  const auto dir = tmp / "home";
  const std::string ours = ".tavro-" + kUuid + ".tmp";
  // Each entry with whether it must be gone afterwards.
  const std::pair<std::string, bool> files[] = {
      {ours, true},
      {".tavro-1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b.tmp", true},
      {".tavro-0F8FAD5B-D9CB-469F-A165-70867728950E.tmp", false},  // not the program's spelling
      {".tavro-" + kUuid + ".tmp.bak", false},
      {"tavro-" + kUuid + ".tmp", false},
      {".tavro-x.tmp", false},
      {"config.toml", false},
  };
  for (const auto& [name, gone] : files) write_file(dir / name, "content");
  const std::string held_by_child = ".tavro-6ba7b810-9dad-41d1-80b4-00c04fd430c8.tmp";
  const std::string held_here = ".tavro-6ba7b811-9dad-41d1-80b4-00c04fd430c8.tmp";
  const std::string a_link = ".tavro-6ba7b812-9dad-41d1-80b4-00c04fd430c8.tmp";
  const std::string a_folder = ".tavro-6ba7b813-9dad-41d1-80b4-00c04fd430c8.tmp";
  write_file(dir / held_by_child, "a write still running elsewhere");
  write_file(dir / held_here, "a write still running in this process");
  // The link points at nothing, so exists() would answer false even with the link in place; the
  // check below therefore uses is_symlink.
  std::filesystem::create_symlink(tmp / "outside", dir / a_link);
  std::filesystem::create_directory(dir / a_folder);
  write_file(dir / "sub" / ours, "below the folder");
  // The child only opens the file for reading and takes no lock: an open descriptor is enough to
  // mark the writer as alive.
  const auto writer =
      HeldChild::shell("exec 3<\"$1\" && echo open && exec sleep 600", {(dir / held_by_child).string()});
  const int own = ::open((dir / held_here).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 0);

  // The second folder does not exist, and the call must come through it without throwing.
  const std::filesystem::path directories[] = {dir, tmp / "missing"};
  remove_leftover_temporaries(directories);
  for (const auto& [name, gone] : files) EXPECT_EQ(std::filesystem::exists(dir / name), !gone) << name;
  for (const auto& name : {held_by_child, held_here, a_folder})
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / a_link));
  EXPECT_TRUE(std::filesystem::exists(dir / "sub" / ours));  // only the folders named
  ::close(own);
}

TEST(LeftoverTemporaries, TheNamesAreThoseOfTheAtomicWrite) {
  // The maker and the recogniser of names have to agree, or the files of a broken-off write would
  // never be matched and would pile up.
  EXPECT_TRUE(is_temporary_file_name(temporary_file_name()));
  EXPECT_FALSE(is_temporary_file_name(".tavro-.tmp"));
}

}  // namespace
}  // namespace tavro::engine
