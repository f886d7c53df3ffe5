#include "engine/plan_execution.h"

#include <algorithm>
#include <vector>

#include "core/ids.h"
#include "engine/atomic_write.h"
#include "engine/backup_access.h"
#include "engine/database_content.h"
#include "engine/file_hash.h"
#include "engine/open_database.h"
#include "engine/paired_read.h"
#include "engine/previewed_content.h"
#include "engine/streamed_write.h"
#include "platform/files.h"

namespace tavro::engine {
namespace {

// Large enough that a big session file costs few calls; memory stays bounded.
constexpr std::size_t kCopyChunkBytes = kHashChunkBytes;
constexpr std::string_view kProviderTables[] = {"threads", "local_thread_catalog"};
constexpr std::string_view kMigratedProvider = "openai";

std::string write_failed(const IoError& error) { return with_io_error_context("write_failed", error); }
std::string read_failed(const platform::OpenFailure& failure) {
  if (failure.reason == platform::OpenFailure::Reason::Io) return with_io_error_context("read_failed", failure.error);
  return local_error("read_failed", "A patched file must be a regular file");
}
std::string session_changed() { return local_error("plan_stale", "Session changed while copying"); }

// The streamed copy of a patched file: source bytes and replacements go into the
// temporary file and into the hash of what the target will hold. A big file is
// hashed on a second thread while it is written, its chunks read into two
// buffers in turn, so that each stays untouched until the next is handed over.
class PatchedCopy {
 public:
  PatchedCopy(platform::File& source, platform::File& target, bool big)
      : source_(source),
        target_(target),
        chunk_bytes_(big ? kPairedReadBlockBytes : kCopyChunkBytes),
        chunks_{std::vector<char>(chunk_bytes_), std::vector<char>(big ? chunk_bytes_ : 0)},
        hash_(big),
        big_(big) {}

  // Copies `count` source bytes from the current position; false when the
  // source ended first.
  Result<bool> copy(std::uint64_t count) {
    while (count > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk_bytes_));
      TAVRO_ASSIGN(const std::size_t got, read(want));
      if (got < want) return false;
      count -= got;
    }
    return true;
  }

  Status copy_rest() {
    for (;;) {
      TAVRO_ASSIGN(const std::size_t got, read(chunk_bytes_));
      if (got == 0) return {};
    }
  }

  void skip_to(std::uint64_t offset) { position_ = offset; }

  // `bytes` stay untouched until the next write.
  Status write(std::string_view bytes) {
    hash_.update(bytes);
    if (auto wrote = target_.write(bytes); !wrote) return fail(write_failed(wrote.error()));
    return {};
  }

  std::string hex_digest() { return hash_.hex_digest(); }
  std::uint64_t position() const { return position_; }

 private:
  Result<std::size_t> read(std::size_t want) {
    if (big_) current_ ^= 1;
    std::vector<char>& chunk = chunks_[current_];
    auto got = source_.read_full_at(position_, chunk.data(), want);
    if (!got) return fail(write_failed(got.error()));
    position_ += *got;
    TAVRO_TRY(write(std::string_view(chunk.data(), *got)));
    return *got;
  }

  platform::File& source_;
  StreamedWrite target_;
  const std::size_t chunk_bytes_;
  std::vector<char> chunks_[2];
  StreamSha256 hash_;  // after the chunks: it is done with them before they go
  const bool big_;
  int current_ = 0;
  std::uint64_t position_ = 0;
};

// The patched file goes into the temporary file whole and is compared with its
// after hash there, so a file that changed since the preview never replaces the
// user's file.
Status write_patched_content(const FileChange& change, const PatchedContent& patched, platform::File& temporary) {
  auto source = platform::open_regular_file(change.path);
  if (!source) return fail(read_failed(source.error()));
  auto size = source->size();
  if (!size) return fail(write_failed(size.error()));
  PatchedCopy copy(*source, temporary, *size >= kPairedFileBytes);
  for (const ContentPatch& patch : patched.patches) {
    if (patch.start < copy.position() || patch.end < patch.start) return fail(session_changed());
    TAVRO_ASSIGN(const bool complete, copy.copy(patch.start - copy.position()));
    if (!complete) return fail(session_changed());
    copy.skip_to(patch.end);
    TAVRO_TRY(copy.write(patch.replacement));
  }
  TAVRO_TRY(copy.copy_rest());
  if (auto closed = source->close(); !closed) return fail(write_failed(closed.error()));
  if (copy.hex_digest() != change.after_hash) return fail(session_changed());
  return {};
}

// Writes the target; `before_replace` runs once the new content is on the disk,
// just before it replaces the target. Answers the stamp of the file written
// when its bytes were hashed as they were written (a patched file).
Result<std::optional<platform::FileStamp>> write_file_change(const FileChange& change,
                                                             const std::function<Status()>& before_replace) {
  const TargetPermissions permissions =
      change.holds_credential ? TargetPermissions::OwnerOnly : TargetPermissions::KeepTarget;
  if (const auto* whole = std::get_if<WholeContent>(&change.content)) {
    TAVRO_TRY(write_file_atomic_with(
        change.path,
        [whole](platform::File& temporary) -> Status {
          if (auto wrote = temporary.write_all(whole->bytes); !wrote) return fail(write_failed(wrote.error()));
          return {};
        },
        before_replace, permissions));
    return std::optional<platform::FileStamp>();
  }
  const auto& patched = std::get<PatchedContent>(change.content);
  TAVRO_ASSIGN(
      const platform::FileStamp written,
      write_file_atomic_stamped(
          change.path, [&](platform::File& temporary) { return write_patched_content(change, patched, temporary); },
          before_replace, permissions));
  return std::optional<platform::FileStamp>(written);
}

// The target holds the after hash: it still carries the stamp of the file whose
// bytes were hashed as they were written, or it hashes so when read again.
Status verify_written(const FileChange& change, const std::optional<platform::FileStamp>& written) {
  if (written) {
    auto now = platform::entry_stamp(change.path);
    if (now && *now == written) return {};
  }
  TAVRO_ASSIGN(const OptionalHash hash, hash_regular_file(change.path));
  if (hash != OptionalHash(change.after_hash)) {
    return fail(local_error("verification_failed", "Written file hash mismatch"));
  }
  return {};
}

Status execute_file(const ConnectionPlan& plan, std::size_t i, Backup& backup, const ApplySeams& seams) {
  const FileChange& change = plan.files[i];
  BackupEntry& entry = backup.manifest.files[i];
  TAVRO_TRY(check_backup_target(change.path, plan.home));
  TAVRO_ASSIGN(const bool unchanged, holds_previewed_content(change));
  if (!unchanged) return fail(local_error("plan_stale", "File changed before write"));

  entry.state = std::string(entry_state::kPending);
  TAVRO_TRY(record_backup_entry(backup, i, seams, step_name("file", i, "pending"), JournalFlush::Now));
  TAVRO_ASSIGN(const auto written,
               write_file_change(change, [&] { return reach_step(seams, step_name("file", i, "replacing")); }));
  TAVRO_TRY(reach_step(seams, step_name("file", i, "replaced")));
  TAVRO_TRY(verify_written(change, written));
  // Lost to a power cut, the entry reads "pending", which a restore puts back
  // just the same: it goes to the disk with the next target's record.
  entry.state = std::string(entry_state::kApplied);
  return record_backup_entry(backup, i, seams, step_name("file", i, "applied"), JournalFlush::Later);
}

bool is_provider_table(std::string_view table) {
  return std::find(std::begin(kProviderTables), std::end(kProviderTables), table) != std::end(kProviderTables);
}

// Every row of the change whose provider is set and is not yet "openai" gets
// "openai"; the rows changed, counted. The table name is one of the two fixed
// names when it becomes part of the statement; ids and the value are bound.
Result<std::uint64_t> update_provider_rows(sqlite::Database& database, const DatabaseChange& change) {
  std::uint64_t changed = 0;
  for (const std::string& table : change.tables) {
    if (!is_provider_table(table)) return fail(local_error("unsupported_schema", "Unknown provider table"));
    auto statement = database.prepare("UPDATE \"" + table +
                                      "\" SET model_provider = ?1 WHERE id = ?2 AND model_provider IS NOT NULL AND "
                                      "TRIM(model_provider) != '' AND model_provider != ?1");
    if (!statement) return fail(with_sqlite_error_context("write_failed", statement.error()));
    for (const std::string& id : change.ids) {
      auto ran = statement->reset();
      if (ran) ran = statement->bind_text(1, kMigratedProvider);
      if (ran) ran = statement->bind_text(2, id);
      if (ran) {
        auto stepped = statement->step();
        if (!stepped) ran = stepped.failure();
      }
      if (!ran) return fail(with_sqlite_error_context("write_failed", ran.error()));
      changed += static_cast<std::uint64_t>(database.changes());
    }
  }
  return changed;
}

void roll_back(sqlite::Database& database) {
  if (database.in_transaction()) (void)database.exec("ROLLBACK");
  (void)database.close();
}

// Everything up to the commit; on failure the transaction is rolled back.
// The content of the database as this connection sees it, into the entry.
Status record_content_hash(sqlite::Database& database, OptionalHash& into) {
  auto content = database_content_hash(database);
  if (!content) return fail(with_sqlite_error_context("write_failed", content.error()));
  into = std::move(*content);
  return {};
}

// The update inside one transaction. Before the commit the manifest records
// what the database holds before and after the update, so that a crash
// anywhere from the commit to the manifest of the final hash leaves a database
// the restore recognises as this update's (or as untouched).
Status commit_provider_update(sqlite::Database& database, const DatabaseChange& change, std::size_t j, std::size_t k,
                              Backup& backup, const ApplySeams& seams) {
  BackupEntry& entry = backup.manifest.files[k];
  if (auto begun = database.exec("BEGIN IMMEDIATE"); !begun) {
    return fail(with_sqlite_error_context("db_busy", begun.error()));
  }
  Status updated = reach_step(seams, step_name("database", j, "begun"));
  if (updated) updated = record_content_hash(database, entry.before_content_hash);
  Result<std::uint64_t> changed = std::uint64_t{0};
  if (updated) changed = update_provider_rows(database, change);
  if (updated && !changed) updated = changed.failure();
  if (updated && *changed != change.rows) updated = fail(local_error("plan_stale", "Database row count changed"));
  if (updated) updated = record_content_hash(database, entry.after_content_hash);
  if (updated)
    updated = record_backup_entry(backup, k, seams, step_name("database", j, "committing"), JournalFlush::Now);
  if (updated) updated = reach_step(seams, step_name("database", j, "committing"));
  if (!updated) {
    roll_back(database);
    return updated;
  }
  if (auto committed = database.exec("COMMIT"); !committed) {
    if (database.in_transaction()) (void)database.exec("ROLLBACK");
    return fail(with_sqlite_error_context("write_failed", committed.error()));
  }
  return {};
}

// After the commit: the integrity check, the checkpoint and the close.
Status finish_committed(sqlite::Database& database, std::size_t j, const ApplySeams& seams) {
  TAVRO_TRY(reach_step(seams, step_name("database", j, "checking")));
  auto checked = quick_check(database);
  if (!checked) return fail(with_sqlite_error_context("verification_failed", checked.error()));
  if (*checked != "ok") return fail(local_error("verification_failed", "SQLite integrity check failed"));
  TAVRO_TRY(reach_step(seams, step_name("database", j, "checkpointing")));
  if (auto checkpointed = database.exec("PRAGMA wal_checkpoint(TRUNCATE);"); !checkpointed) {
    return fail(with_sqlite_error_context("db_busy", checkpointed.error()));
  }
  TAVRO_TRY(reach_step(seams, step_name("database", j, "closing")));
  if (auto closed = database.close(); !closed) return fail(with_sqlite_error_context("db_busy", closed.error()));
  return {};
}

// The database's state as it stands now becomes the entry's after hash, so
// that a roll-back can tell the committed update from a later change.
Status record_after_hash(const std::filesystem::path& path, BackupEntry& entry) {
  TAVRO_ASSIGN(std::string hash, hash_database(path));
  entry.after_hash = std::move(hash);
  return {};
}

Status execute_database(const ConnectionPlan& plan, std::size_t j, Backup& backup, const ApplySeams& seams) {
  const DatabaseChange& change = plan.databases[j];
  const std::size_t k = plan.files.size() + j;
  BackupEntry& entry = backup.manifest.files[k];
  TAVRO_TRY(check_backup_target(change.path, plan.home));
  TAVRO_ASSIGN(const std::string current, hash_database(change.path));
  if (current != change.hash) return fail(local_error("plan_stale", "Database changed before write"));

  entry.state = std::string(entry_state::kPending);
  TAVRO_TRY(record_backup_entry(backup, k, seams, step_name("database", j, "pending"), JournalFlush::Now));
  auto database = open_database(change.path, DatabaseMode::ReadWrite);
  if (!database) return fail(with_sqlite_error_context("db_busy", database.error()));
  if (auto timeout = database->set_busy_timeout(sqlite::kBusyTimeout); !timeout) {
    return fail(with_sqlite_error_context("db_busy", timeout.error()));
  }
  TAVRO_TRY(commit_provider_update(*database, change, j, k, backup, seams));

  TAVRO_TRY(reach_step(seams, step_name("database", j, "committed")));
  TAVRO_TRY(record_after_hash(change.path, entry));
  TAVRO_TRY(record_backup_entry(backup, k, seams, step_name("database", j, "committed"), JournalFlush::Now));

  if (Status finished = finish_committed(*database, j, seams); !finished) {
    // The connection goes first: its close may fold the log into the file, and
    // the hash recorded must be that of the database the roll-back will find.
    *database = sqlite::Database();
    (void)record_after_hash(change.path, entry);
    (void)record_backup_entry(backup, k, seams, step_name("database", j, "failed after commit"), JournalFlush::Now);
    return finished;
  }
  TAVRO_TRY(record_after_hash(change.path, entry));
  entry.state = std::string(entry_state::kApplied);
  return record_backup_entry(backup, k, seams, step_name("database", j, "applied"), JournalFlush::Now);
}

}  // namespace

Result<std::string, SqliteError> quick_check(sqlite::Database& database) {
  TAVRO_ASSIGN(auto statement, database.prepare("PRAGMA quick_check"));
  TAVRO_ASSIGN(const bool row, statement.step());
  if (!row) return std::string();
  return statement.column_text(0);
}

Status execute_plan(const ConnectionPlan& plan, Backup& backup, const ApplySeams& seams) {
  for (std::size_t i = 0; i < plan.files.size(); ++i) TAVRO_TRY(execute_file(plan, i, backup, seams));
  for (std::size_t j = 0; j < plan.databases.size(); ++j) TAVRO_TRY(execute_database(plan, j, backup, seams));
  return {};
}

}  // namespace tavro::engine
