// The description of one backup, kept as manifest.json in its backup directory.
// Manifests outlive the program that wrote them: later versions read the
// manifests of earlier runs, so the written form is fixed (declared field order,
// nulls written, the pretty JSON form) and reading is strict about what it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "core/result.h"
#include "engine/file_hash.h"

namespace tavro::engine {

inline constexpr std::uint32_t kManifestVersion = 1;
inline constexpr std::string_view kManifestFileName = "manifest.json";
inline constexpr std::string_view kBackupsDirName = "native-backups";
// A `path` or `home` that is not UTF-8 is written as this prefix and its bytes,
// each byte outside UTF-8 (and each "%") as "%" and two upper-case hex digits.
// No path the program stores begins so (they are absolute), and a reader that
// does not know the form takes it for a relative path and refuses it.
inline constexpr std::string_view kEscapedPathPrefix = "path-bytes:";

// The manifest's `status`: how far the apply of its plan got.
namespace backup_status {
inline constexpr std::string_view kPreparing = "preparing";
inline constexpr std::string_view kPrepared = "prepared";
inline constexpr std::string_view kApplying = "applying";
inline constexpr std::string_view kCompleted = "completed";
inline constexpr std::string_view kRolledBack = "rolled_back";
inline constexpr std::string_view kRestoreRequired = "restore_required";
inline constexpr std::string_view kRestored = "restored";
}  // namespace backup_status

// An entry's `state`: how far its target got. Manifests that lack the field read
// with the empty state.
namespace entry_state {
inline constexpr std::string_view kPrepared = "prepared";
inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kApplied = "applied";
}  // namespace entry_state

// One target of the backup: a file or a database.
struct BackupEntry {
  std::filesystem::path path;  // the target's full path
  std::string backup_name;     // the copy's plain file name in the backup directory
  // A file: its hash before the apply (absent when it did not exist). A database:
  // the hash of its copy.
  OptionalHash before_hash;
  // A file: what the apply writes. A database: its database hash once the update
  // committed.
  OptionalHash after_hash;
  bool existed = false;
  bool database = false;
  std::string state;
  // A file: the plan's before hash again. A database: its database hash at preview time.
  OptionalHash source_hash;
  // A database only (written after sourceHash, for database entries alone): the
  // content hash of the database (see database_content.h) before and after its
  // update, taken inside the update's transaction and written down before the
  // commit. A restore that finds the database's files changed by a commit,
  // checkpoint or recovery of that very update, but not yet recorded in
  // afterHash, tells it by these. Absent until then, and in earlier manifests.
  OptionalHash before_content_hash = {};
  OptionalHash after_content_hash = {};
  // The hash of the merged content (the user's later edits kept, the program's
  // own keys undone) that a restore is writing in the target's place, recorded
  // just before it writes it. A restore cut off after that write finds it there
  // and knows the target is back. Written (after the fields above) only once set.
  OptionalHash restored_hash = {};

  friend bool operator==(const BackupEntry&, const BackupEntry&) = default;
};

struct Manifest {
  std::uint32_t version = kManifestVersion;
  std::string backup_id;
  std::string plan_id;
  std::string kind;
  std::filesystem::path home;
  std::string created_at;  // see format_created_at
  std::optional<std::string> agent_id;
  std::string status;
  bool restored = false;
  std::vector<BackupEntry> files;  // file changes in plan order, then databases
  Json stats;

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The copies' names: "file-<n>.backup" for file change n and "database-<n>.sqlite"
// for database change n, each counted from 0 in plan order.
std::string file_backup_name(std::size_t n);
std::string database_backup_name(std::size_t n);

// The UTC instant in RFC 3339 form: date, "T", time, a fraction of the second only
// when it is not zero (3 digits for whole milliseconds, else 6 for whole
// microseconds, else 9), then "+00:00". Listings order backups by this text.
std::string format_created_at(Clock::time_point instant);

// The manifest's file text: pretty JSON, fields in declared order, absent
// optional texts written as null, `stats` as it is (its keys ascending), no line
// feed at the end. Fails with the serializer's message.
Result<std::string> manifest_text(const Manifest& manifest);

// One entry as the manifest writes it, and read back from that form; an error
// names the field by its place ("files[<index>].<field>").
OrderedJson backup_entry_json(const BackupEntry& entry);
Result<BackupEntry> parse_backup_entry(const Json& json, std::size_t index);

// Reads a manifest text. Unknown keys are ignored; a key given twice, a missing
// required field or a value of the wrong type fails, naming the field. The error
// is the reason alone (the caller adds its code).
Result<Manifest> parse_manifest(std::string_view text);

}  // namespace tavro::engine
