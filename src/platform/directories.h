// Listing, removing and making directories. Like the calls of files.h, none of
// them follows a link where a link would be refused: an entry that is a link is
// listed as a link and removed as a link, never what it names; and every failure
// is an error value that keeps the operating system's own error.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/local_error.h"
#include "core/result.h"
#include "platform/files.h"

namespace tavro::platform {

// One entry of a directory: its name (one component) and the kind of the entry
// itself.
struct DirectoryEntry {
  std::filesystem::path name;
  EntryKind kind = EntryKind::Other;
};

// The entries of the directory that the path names, "." and ".." left out, in
// the order the file system gives them. A final link is followed, as opening the
// directory follows it; callers that refuse a linked directory look at it first.
// A missing directory is an error (ENOENT), as is a path that is no directory.
Result<std::vector<DirectoryEntry>, IoError> list_directory(const std::filesystem::path& directory);

// Removes a file, a link or an empty directory (what the entry is, never what a
// link names).
Result<void, IoError> remove_entry(const std::filesystem::path& path);

// Removes the entry and, for a directory, everything below it; links inside are
// removed as links. A missing entry is nothing to remove.
Result<void, IoError> remove_tree(const std::filesystem::path& path);

// A new directory of a fresh name under the system's temporary folder that only
// this user may enter, removed with everything in it when the object goes away
// (a failure to remove it is ignored).
class TemporaryDirectory {
 public:
  // `prefix` begins the directory's name.
  static Result<TemporaryDirectory, IoError> create(std::string_view prefix);

  TemporaryDirectory(TemporaryDirectory&& other) noexcept;
  TemporaryDirectory& operator=(TemporaryDirectory&&) = delete;
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TemporaryDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;  // empty once moved from
};

// The system's folder for temporary files.
std::filesystem::path temporary_folder();

}  // namespace tavro::platform
