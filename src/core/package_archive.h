// Reading a release package: a gzip-compressed tar archive in the POSIX ustar
// form that holds only folders and regular files under relative paths that stay
// inside the folder it is unpacked into. Anything else refuses the whole archive
// before a single byte of it is written anywhere: a path with "..", an absolute
// path, a link, a device, a FIFO, an entry of any other kind, a path named twice,
// a damaged header and an archive that ends early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tavro {

struct ArchiveEntry {
  enum class Kind { File, Directory };
  Kind kind = Kind::File;
  std::string path;        // components joined by "/", none empty, "." or ".."
  std::uint32_t mode = 0;  // the permission bits as stored
  std::size_t offset = 0;  // where a file's bytes begin in the unpacked tar
  std::size_t size = 0;
};

struct PackageArchive {
  std::string tar;  // the decompressed archive
  std::vector<ArchiveEntry> entries;

  std::string_view data(const ArchiveEntry& entry) const {
    return std::string_view(tar).substr(entry.offset, entry.size);
  }
};

// What a package may grow to once decompressed; a program and its few files stay
// far below it.
inline constexpr std::size_t kMaxUnpackedPackage = std::size_t{512} << 20;

// The path of an entry as its folder sees it: empty and "." components dropped;
// nothing when it is absolute or has a ".." component.
std::optional<std::string> contained_entry_path(std::string_view path);

// Decompresses one whole gzip member; refuses trailing bytes, a member that ends
// early and one that grows beyond `max_size`. Errors are "package_refused: ..." texts.
Result<std::string> gunzip(std::string_view bytes, std::size_t max_size);

// Reads the entries of an uncompressed ustar archive.
Result<std::vector<ArchiveEntry>> read_tar_entries(std::string_view tar);

Result<PackageArchive> read_package_archive(std::string_view gzip_bytes, std::size_t max_size = kMaxUnpackedPackage);

}  // namespace tavro
