#include <sqlite3.h>

#include <chrono>
#include <vector>

#include "core/ids.h"
#include "core/local_error.h"
#include "engine/atomic_write.h"
#include "engine/backup_access.h"
#include "engine/backup_dirs.h"
#include "engine/config_read.h"
#include "engine/restore_phases.h"
#include "engine/sqlite.h"
#include "platform/files.h"

namespace tavro::engine::restore {
namespace {

constexpr std::chrono::milliseconds kCheckpointBusyTimeout{5000};
constexpr std::size_t kCopyChunkBytes = 8192;

std::string restore_failed(const IoError& error) { return with_io_error_context("restore_failed", error); }

std::string changed_since_confirmation() {
  return local_error("connection_changed", "Configuration changed since confirmation");
}

Status snapshot_one(const Manifest& manifest, const std::filesystem::path& validated_backup_dir,
                    const std::filesystem::path& snapshot, const Conflict& conflict) {
  const BackupEntry& entry = *conflict.entry;
  TAVRO_TRY(check_backup_target(entry.path, manifest.home));
  TAVRO_ASSIGN(const std::optional<std::string> content, read_config_file(entry.path));
  if (!content) {
    if (conflict.current_hash) return fail(changed_since_confirmation());
    return {};  // missing then and now: nothing to keep
  }
  if (!conflict.current_hash || sha256_hex(*content) != *conflict.current_hash) {
    return fail(changed_since_confirmation());
  }
  const std::filesystem::path copy = snapshot / "files" / relative_path(manifest, entry);
  TAVRO_TRY(check_backup_target(copy, validated_backup_dir));
  TAVRO_TRY(write_file_atomic(copy, *content));
  TAVRO_ASSIGN(const OptionalHash written, hash_regular_file(copy));
  if (written != conflict.current_hash) {
    return fail(local_error("backup_failed", "Recovery copy verification failed"));
  }
  return {};
}

// A file is gone only when it is not found; any other failure to look at it
// means it may still be there, and the restore must not report it removed.
Status remove_if_present(const std::filesystem::path& path) {
  auto entry = platform::entry_metadata(path);
  if (!entry) return fail(restore_failed(entry.error()));
  if (!entry->has_value()) return {};
  if (auto removed = platform::remove_file(path); !removed) return fail(restore_failed(removed.error()));
  return {};
}

// Folds the database's log into it before the file is replaced, so no later
// open replays the old log onto the restored copy.
Status checkpoint_database(const std::filesystem::path& path) {
  auto database = sqlite::Database::open(path, SQLITE_OPEN_READWRITE);
  if (!database) return fail(with_sqlite_error_context("restore_failed", database.error()));
  if (auto timeout = database->set_busy_timeout(kCheckpointBusyTimeout); !timeout) {
    return fail(with_sqlite_error_context("restore_failed", timeout.error()));
  }
  if (auto ran = database->exec("PRAGMA wal_checkpoint(TRUNCATE);"); !ran) {
    return fail(with_sqlite_error_context("restore_failed", ran.error()));
  }
  (void)database->close();
  return {};
}

// Streams the backup copy into the temporary file of an atomic write.
Status copy_backup_over(const std::filesystem::path& copy, const std::filesystem::path& target,
                        const std::function<Status()>& before_replace) {
  return write_file_atomic_with(
      target,
      [&copy](platform::File& temporary) -> Status {
        auto source = platform::open_regular_file(copy);
        if (!source) {
          if (source.error().reason != platform::OpenFailure::Reason::Io) {
            return fail(local_error("restore_failed", "The backup copy is not a regular file"));
          }
          return fail(restore_failed(source.error().error));
        }
        std::vector<char> chunk(kCopyChunkBytes);
        for (;;) {
          auto got = source->read(chunk.data(), chunk.size());
          if (!got) return fail(restore_failed(got.error()));
          if (*got == 0) return {};
          if (auto wrote = temporary.write_all(std::string_view(chunk.data(), *got)); !wrote) {
            return fail(restore_failed(wrote.error()));
          }
        }
      },
      before_replace);
}

// The seams of one entry's writing, named after its place in the manifest.
struct PutBackSteps {
  const ApplySeams& seams;
  std::size_t n;
  Status at(std::string_view step) const { return reach_step(seams, step_name("restore entry", n, step)); }
};

Status put_back_one(const std::filesystem::path& backup_dir, const Manifest& manifest, const Action& action,
                    const PutBackSteps& steps) {
  const BackupEntry& entry = *action.entry;
  TAVRO_TRY(steps.at("putting back"));
  TAVRO_TRY(check_backup_target(entry.path, manifest.home));
  TAVRO_ASSIGN(const OptionalHash now, current_hash_of(entry));
  if (now != action.current_hash) {
    return fail(local_error("restore_conflict", "Source changed immediately before recovery"));
  }
  if (!action.replacement && !entry.existed) {
    TAVRO_TRY(steps.at("removing"));
    return remove_if_present(entry.path);
  }
  if (entry.database) {
    TAVRO_TRY(steps.at("checkpointing"));
    TAVRO_TRY(checkpoint_database(entry.path));
  }
  const auto before_replace = [&steps] { return steps.at("replacing"); };
  if (action.replacement) {
    const std::string& bytes = *action.replacement;
    TAVRO_TRY(write_file_atomic_with(
        entry.path,
        [&bytes](platform::File& temporary) -> Status {
          if (auto wrote = temporary.write_all(bytes); !wrote) {
            return fail(with_io_error_context("write_failed", wrote.error()));
          }
          return {};
        },
        before_replace));
  } else {
    TAVRO_TRY(copy_backup_over(backup_dir / entry.backup_name, entry.path, before_replace));
  }
  if (entry.database) {
    TAVRO_TRY(steps.at("removing the logs"));
    for (const char* suffix : {"-wal", "-shm"}) {
      std::filesystem::path companion = entry.path;
      companion += suffix;
      TAVRO_TRY(remove_if_present(companion));
    }
  }
  return steps.at("put back");
}

}  // namespace

Status write_snapshot(const Manifest& manifest, const std::filesystem::path& validated_backup_dir,
                      const std::filesystem::path& snapshot, const std::vector<Conflict>& conflicts,
                      const std::string& document_text, const ApplySeams& seams) {
  TAVRO_TRY(check_backup_target(snapshot, validated_backup_dir));
  TAVRO_TRY(reach_step(seams, "restore snapshot: creating"));
  TAVRO_TRY(create_backup_dirs(snapshot));
  for (std::size_t i = 0; i < conflicts.size(); ++i) {
    TAVRO_TRY(reach_step(seams, step_name("restore snapshot", i, "copying")));
    TAVRO_TRY(snapshot_one(manifest, validated_backup_dir, snapshot, conflicts[i]));
  }
  TAVRO_TRY(reach_step(seams, "restore snapshot: manifest"));
  return write_file_atomic(snapshot / kManifestFileName, document_text);
}

Status put_back(const std::filesystem::path& backup_dir, const Manifest& manifest, const std::vector<Action>& actions,
                const ApplySeams& seams) {
  // The manifest as this restore records its merges (see BackupEntry::restored_hash).
  Manifest progress = manifest;
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    const auto n = static_cast<std::size_t>(it->entry - manifest.files.data());
    if (it->replacement) {
      progress.files[n].restored_hash = sha256_hex(*it->replacement);
      TAVRO_TRY(reach_step(seams, step_name("manifest: restore entry", n, "merging")));
      TAVRO_TRY(write_manifest(backup_dir, progress));
    }
    TAVRO_TRY(put_back_one(backup_dir, manifest, *it, PutBackSteps{seams, n}));
  }
  return {};
}

}  // namespace tavro::engine::restore
