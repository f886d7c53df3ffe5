#include "engine/file_hash.h"

#include <vector>

#include "core/ids.h"
#include "core/local_error.h"
#include "platform/files.h"

namespace tavro {
namespace {

std::string read_failed(const IoError& error) { return with_io_error_context("read_failed", error); }

std::string open_failed(const platform::OpenFailure& failure) {
  switch (failure.reason) {
    case platform::OpenFailure::Reason::Link:
      return local_error("unsafe_path", "Symbolic-link targets are not supported");
    case platform::OpenFailure::Reason::NotRegular:
      return local_error("read_failed", "Not a regular file");
    case platform::OpenFailure::Reason::Io:
      break;
  }
  return read_failed(failure.error);
}

}  // namespace

Result<std::optional<platform::File>> open_file_to_hash(const std::filesystem::path& path) {
  using Opened = std::optional<platform::File>;
  auto target = platform::target_metadata(path);
  if (!target) return fail(read_failed(target.error()));
  if (!target->has_value()) return Opened();  // no such file, or a link to nothing

  auto entry = platform::entry_metadata(path);
  if (!entry) return fail(read_failed(entry.error()));
  if (!entry->has_value()) return Opened();  // gone since the first look
  if ((*entry)->kind == platform::EntryKind::Link) {
    return fail(local_error("unsafe_path", "Symbolic-link targets are not supported"));
  }

  auto file = platform::open_regular_file(path);
  if (!file) return fail(open_failed(file.error()));
  return Opened(std::move(*file));
}

Result<OptionalHash> hash_regular_file(const std::filesystem::path& path) {
  TAVRO_ASSIGN(std::optional<platform::File> file, open_file_to_hash(path));
  if (!file) return OptionalHash();
  Sha256 hash;
  std::vector<char> chunk(kHashChunkBytes);
  for (;;) {
    auto got = file->read(chunk.data(), chunk.size());
    if (!got) return fail(read_failed(got.error()));
    if (*got == 0) break;
    hash.update(chunk.data(), *got);
  }
  return OptionalHash(hash.hex_digest());
}

std::string database_hash_text(std::string_view file_hash, const OptionalHash& wal_hash) {
  std::string text(file_hash);
  text += '|';
  if (wal_hash) {
    text += "Some(\"";
    text += *wal_hash;
    text += "\")";
  } else {
    text += "None";
  }
  return text;
}

Result<std::string> hash_database(const std::filesystem::path& path) {
  TAVRO_ASSIGN(const OptionalHash file_hash, hash_regular_file(path));
  if (!file_hash) return fail(local_error("read_failed", "Database disappeared"));
  std::filesystem::path wal = path;
  wal += "-wal";
  TAVRO_ASSIGN(const OptionalHash wal_hash, hash_regular_file(wal));
  return sha256_hex(database_hash_text(*file_hash, wal_hash));
}

Result<OptionalHash> hash_database_without_empty_log(const std::filesystem::path& path) {
  std::filesystem::path wal = path;
  wal += "-wal";
  auto log = platform::entry_metadata(wal);
  if (!log) return fail(read_failed(log.error()));
  if (!log->has_value() || (*log)->kind != platform::EntryKind::Regular || (*log)->size != 0) return OptionalHash();
  TAVRO_ASSIGN(const OptionalHash file_hash, hash_regular_file(path));
  if (!file_hash) return fail(local_error("read_failed", "Database disappeared"));
  return OptionalHash(sha256_hex(database_hash_text(*file_hash, std::nullopt)));
}

}  // namespace tavro
