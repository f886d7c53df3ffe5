/*
 * Copies what a plan is about to change into a new backup directory and describes the copies in a
 * manifest. The manifest is first written as preparing, without entries; files are then copied,
 * with their flushes gathered in batches, then databases one by one, and only after the last flush
 * is the manifest written again as prepared. The resulting Backup holds directory, manifest and
 * journal together, and later changes to an entry are recorded through it, in the journal if one
 * is open and otherwise by a whole new manifest.
 */
#include "engine/backup_creation.h"

#include <vector>

#include "core/ids.h"
#include "core/local_error.h"
#include "core/unicode.h"
#include "engine/atomic_write.h"
#include "engine/backup_access.h"
#include "engine/backup_dirs.h"
#include "engine/file_hash.h"
#include "engine/open_database.h"
#include "engine/paired_read.h"
#include "engine/sqlite.h"
#include "engine/streamed_write.h"
#include "platform/files.h"

namespace tavro::engine {
namespace {

std::string backup_failed(const IoError& error) { return with_io_error_context("backup_failed", error); }
std::string backup_failed(const SqliteError& error) { return with_sqlite_error_context("backup_failed", error); }

std::string open_failed(const platform::OpenFailure& failure) {
  if (failure.reason == platform::OpenFailure::Reason::Io) return backup_failed(failure.error);
  return local_error("backup_failed", "A backup source must be a regular file");
}

Manifest new_manifest(const ConnectionPlan& plan, std::string backup_id) {
  Manifest manifest;
  manifest.backup_id = std::move(backup_id);
  manifest.plan_id = plan.plan_id;
  manifest.kind = plan.kind;
  manifest.home = plan.home;
  manifest.created_at = format_created_at(SystemClock::instance().now());
  manifest.agent_id = plan.agent_id;
  manifest.status = std::string(backup_status::kPreparing);
  manifest.stats = plan.stats;
  return manifest;
}

// Where the agent keeps the exact new content of a change written whole.
std::optional<std::string> applied_copy_of(const AgentSteps& steps, const ConnectionPlan& plan,
                                           const FileChange& change) {
  // Only a change that holds its whole new bytes can have such a copy, which lets back_up_file
  // take WholeContent out of the variant without asking again.
  if (!std::holds_alternative<WholeContent>(change.content)) return std::nullopt;
  return steps.applied_copy_name(plan, change);
}

// A copy written but not yet flushed to the disk.
struct UnflushedCopy {
  std::size_t n = 0;  // the file change's number
  platform::File file;
};

// Copies are flushed a few dozen at a time: flushes of files written together
// share the file system's commits, and a plan of any size holds few open files.
constexpr std::size_t kCopiesFlushedTogether = 64;

// Copies the source byte for byte into a new file, left open to be flushed;
// answers the hash of the bytes copied, which are the copy's bytes.
Result<std::string> copy_file(const std::filesystem::path& source_path, const std::filesystem::path& copy_path,
                              std::size_t n, std::vector<UnflushedCopy>& unflushed) {
  auto source = platform::open_regular_file(source_path);
  if (!source) return fail(open_failed(source.error()));
  auto copy = platform::create_new_file(copy_path, kBackupFilePermissions);
  if (!copy) return fail(backup_failed(copy.error()));
  auto size = source->size();
  if (!size) return fail(backup_failed(size.error()));
  // A big file is hashed on a second thread while it is copied.
  const bool big = *size >= kPairedFileBytes;
  BlockReader blocks(big);
  StreamSha256 hash(big);
  StreamedWrite writer(*copy);
  // The source is read once and the same blocks go to the hash and to the copy, so the digest
  // describes the copy even if the source changes meanwhile.
  TAVRO_TRY(blocks.read_all(*source, [&](std::string_view bytes) -> Status {
    hash.update(bytes);
    if (auto wrote = writer.write(bytes); !wrote) return fail(backup_failed(wrote.error()));
    return {};
  }));
  if (auto closed = source->close(); !closed) return fail(backup_failed(closed.error()));
  // Handed over open and unflushed: the copy counts as being on the disk only after flush_copies.
  unflushed.push_back(UnflushedCopy{n, std::move(*copy)});
  return hash.hex_digest();
}

// Flushes and closes in the order of copying. The first failure returns at once, with the list not
// cleared.
Status flush_copies(std::vector<UnflushedCopy>& unflushed, const ApplySeams& seams) {
  for (UnflushedCopy& copy : unflushed) {
    TAVRO_TRY(reach_step(seams, step_name("backup file", copy.n, "flushing the copy")));
    if (auto synced = copy.file.sync(); !synced) return fail(backup_failed(synced.error()));
    if (auto closed = copy.file.close(); !closed) return fail(backup_failed(closed.error()));
  }
  unflushed.clear();
  return {};
}

// Builds the entry of one file change. A file that the plan creates has no before_hash: nothing is
// copied, and the entry says existed = false although it still carries a backup name.
Result<BackupEntry> back_up_file(const ConnectionPlan& plan, const FileChange& change, std::size_t n,
                                 const std::filesystem::path& directory, const AgentSteps& steps,
                                 const ApplySeams& seams, std::vector<UnflushedCopy>& unflushed) {
  BackupEntry entry;
  entry.path = change.path;
  entry.backup_name = file_backup_name(n);
  if (const auto applied_copy = applied_copy_of(steps, plan, change)) {
    TAVRO_TRY(reach_step(seams, step_name("backup file", n, "writing the applied snapshot")));
    TAVRO_TRY(write_file_atomic(directory / *applied_copy, std::get<WholeContent>(change.content).bytes));
  }
  if (change.before_hash) {
    TAVRO_ASSIGN(const std::string copied, copy_file(change.path, directory / entry.backup_name, n, unflushed));
    // Bytes that differ from the preview's hash belong to a file changed since, so the backup
    // fails as stale rather than keep content the plan was not made from.
    if (copied != *change.before_hash) return fail(local_error("plan_stale", "Source changed during backup"));
  }
  entry.before_hash = change.before_hash;
  entry.source_hash = change.before_hash;
  entry.after_hash = change.after_hash;
  entry.existed = change.before_hash.has_value();
  entry.database = false;
  entry.state = std::string(entry_state::kPrepared);
  return entry;
}

// A consistent copy of the database, however its own connections use it. The
// copy's file is made first, empty and private, because VACUUM INTO writes into
// an empty file as it finds it and would otherwise create one readable by others.
Status vacuum_into(sqlite::Database& database, const std::filesystem::path& copy) {
  auto made = platform::create_new_file(copy, kBackupFilePermissions);
  if (!made) return fail(backup_failed(made.error()));
  if (auto closed = made->close(); !closed) return fail(backup_failed(closed.error()));
  // A scan-only connection refuses to write anything, the copy included.
  if (auto writable = database.exec("PRAGMA query_only=0"); !writable) return fail(backup_failed(writable.error()));
  auto statement = database.prepare("VACUUM INTO ?1");
  if (!statement) return fail(backup_failed(statement.error()));
  // Bound as a value, so a quote in the path needs no escaping.
  if (auto bound = statement->bind_text(1, unicode::path_text(copy)); !bound) {
    return fail(backup_failed(bound.error()));
  }
  if (auto ran = statement->step(); !ran) return fail(backup_failed(ran.error()));
  return {};
}

// SQLite wrote the copy through its own handle, so the file is opened again here to be flushed.
Status flush_copy(const std::filesystem::path& copy) {
  auto file = platform::open_regular_file(copy);
  if (!file) return fail(open_failed(file.error()));
  if (auto synced = file->sync(); !synced) return fail(backup_failed(synced.error()));
  if (auto closed = file->close(); !closed) return fail(backup_failed(closed.error()));
  return {};
}

Result<BackupEntry> back_up_database(const DatabaseChange& change, std::size_t n,
                                     const std::filesystem::path& directory, const ApplySeams& seams) {
  BackupEntry entry;
  entry.path = change.path;
  entry.backup_name = database_backup_name(n);
  const std::filesystem::path copy = directory / entry.backup_name;

  auto database = open_database(change.path, DatabaseMode::ReadOnly);
  if (!database) return fail(backup_failed(database.error()));
  if (auto timeout = database->set_busy_timeout(sqlite::kBusyTimeout); !timeout) {
    return fail(with_sqlite_error_context("db_busy", timeout.error()));
  }
  TAVRO_TRY(vacuum_into(*database, copy));
  TAVRO_TRY(reach_step(seams, step_name("backup database", n, "flushing the copy")));
  TAVRO_TRY(flush_copy(copy));
  TAVRO_ASSIGN(const OptionalHash copied, hash_regular_file(copy));
  (void)database->close();  // a connection that cannot close now closes when dropped

  // The hash is the copy's own, since VACUUM INTO rebuilds the database and its bytes need not
  // equal the source's; source_hash keeps the one from the plan. The two are not interchangeable
  // here, while in a file's entry they are equal.
  entry.before_hash = copied;
  entry.existed = true;
  entry.database = true;
  entry.state = std::string(entry_state::kPrepared);
  entry.source_hash = change.hash;
  return entry;
}

}  // namespace

// Writing the manifest whole drops the journal, so the journal is closed first; from then on
// record_backup_entry writes whole manifests until start_backup_journal is called again. An error
// from the seam returns earlier and leaves the journal as it was.
Status write_backup_manifest(Backup& backup, const ApplySeams& seams, std::string_view step) {
  TAVRO_TRY(reach_step(seams, std::string("manifest: ") + std::string(step)));
  backup.journal.close();
  return write_manifest(backup.directory, backup.manifest);
}

Status start_backup_journal(Backup& backup, const ApplySeams& seams, std::string_view step) {
  TAVRO_TRY(reach_step(seams, std::string("manifest: ") + std::string(step)));
  backup.journal.close();
  TAVRO_ASSIGN(backup.journal, ManifestJournal::start(backup.directory, backup.manifest));
  return {};
}

// The caller changes backup.manifest.files[index] first, as the entry is read from there, and
// `index` must be in range because it is not checked. `flush` matters only while a journal is
// open.
Status record_backup_entry(Backup& backup, std::size_t index, const ApplySeams& seams, std::string_view step,
                           JournalFlush flush) {
  if (!backup.journal.is_open()) return write_backup_manifest(backup, seams, step);
  TAVRO_TRY(reach_step(seams, std::string("manifest: ") + std::string(step)));
  return backup.journal.record(index, backup.manifest.files[index], flush);
}

// A failure during the copying returns the error and leaves the directory with its preparing
// manifest; nothing here removes it.
Result<Backup> create_backup(const ConnectionPlan& plan, const std::filesystem::path& data_dir, const AgentSteps& steps,
                             const ApplySeams& seams) {
  std::string backup_id = new_uuid_v4();
  const std::filesystem::path backups = data_dir / kBackupsDirName;
  TAVRO_TRY(create_backup_dirs(backups));
  Backup backup{backups / backup_id, new_manifest(plan, backup_id), {}};
  TAVRO_TRY(create_backup_dirs(backup.directory));
  TAVRO_TRY(write_backup_manifest(backup, seams, "preparing"));

  std::vector<UnflushedCopy> unflushed;
  for (std::size_t n = 0; n < plan.files.size(); ++n) {
    TAVRO_ASSIGN(BackupEntry entry, back_up_file(plan, plan.files[n], n, backup.directory, steps, seams, unflushed));
    backup.manifest.files.push_back(std::move(entry));
    // Counts copies, not changes, as new files add none. With 150 copied files, flushes come after
    // the 64th and the 128th, and the call below the loop takes the remaining 22.
    if (unflushed.size() == kCopiesFlushedTogether) TAVRO_TRY(flush_copies(unflushed, seams));
  }
  TAVRO_TRY(flush_copies(unflushed, seams));
  for (std::size_t n = 0; n < plan.databases.size(); ++n) {
    TAVRO_ASSIGN(BackupEntry entry, back_up_database(plan.databases[n], n, backup.directory, seams));
    // Databases follow the files in one list, while their own numbers start again at 0: with 3
    // files and 2 databases, database 1 is entry 4. record_backup_entry takes this position in the
    // list.
    backup.manifest.files.push_back(std::move(entry));
  }

  // The entries reach the manifest file here for the first time, after the copies they name are
  // flushed, so the prepared status must not be written any earlier.
  backup.manifest.status = std::string(backup_status::kPrepared);
  TAVRO_TRY(write_backup_manifest(backup, seams, "prepared"));
  return backup;
}

}  // namespace tavro::engine
