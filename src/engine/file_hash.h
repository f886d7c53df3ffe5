// The identity of a file is its SHA-256 (64 lower-case hexadecimal characters).
// An absent file has no hash: two absent hashes are equal, an absent hash never
// equals a present one, which is what std::optional's comparison does.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/files.h"

namespace tavro {

using OptionalHash = std::optional<std::string>;

inline constexpr std::size_t kHashChunkBytes = 64 * 1024;

// The file's hash, or nothing when no such file exists. Only "not found" makes a
// file absent: any other failure to look at it is an error, never "absent". A
// link is refused, and so is an entry that is not a regular file.
Result<OptionalHash> hash_regular_file(const std::filesystem::path& path);

// The file opened for reading as hash_regular_file opens it, for callers that
// hash it while they read it for something else: nothing when no such file
// exists, the same errors otherwise.
Result<std::optional<platform::File>> open_file_to_hash(const std::filesystem::path& path);

// The text whose SHA-256 is a database's hash: the file's hash, a vertical bar and
// None, or Some("<hash of the -wal file>"). Manifests keep these hashes across
// runs, so the form is fixed byte for byte.
std::string database_hash_text(std::string_view file_hash, const OptionalHash& wal_hash);

// The hash of a SQLite database together with its "-wal" file.
Result<std::string> hash_database(const std::filesystem::path& path);

// The hash the database had without its "-wal" file, when that file is empty
// (a log without frames holds nothing; a connection that was killed leaves one
// behind); nothing when there is no log or the log holds frames.
Result<OptionalHash> hash_database_without_empty_log(const std::filesystem::path& path);

}  // namespace tavro
