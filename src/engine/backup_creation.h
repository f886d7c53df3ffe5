// The first working step of an apply: copying everything its plan will change
// into a new backup directory, each copy verified against the hash the plan was
// computed from, and describing the backup in its manifest. Nothing is removed
// on failure; the apply decides what follows.
#pragma once

#include <filesystem>

#include "core/result.h"
#include "engine/agent_steps.h"
#include "engine/apply_seams.h"
#include "engine/backup_manifest.h"
#include "engine/connection_plan.h"
#include "engine/manifest_journal.h"

namespace tavro::engine {

// A backup being made or applied: its directory, the manifest in memory, which
// the apply keeps updating and writing, and while the targets are written the
// journal their steps are recorded in.
struct Backup {
  std::filesystem::path directory;
  Manifest manifest;
  ManifestJournal journal;
};

// Makes `<data_dir>/native-backups/<new id>` with "file-<n>.backup" for every
// file change whose file existed and "database-<n>.sqlite" (a VACUUM INTO copy)
// for every database change, the exact new content of every change written whole
// under the name the agent's steps give it (applied_copy_name), and its manifest
// at status "prepared" with every entry "prepared". Copies are private to the
// user, each verified by the hash of the bytes copied into it, and all flushed
// to the disk before the manifest says "prepared".
Result<Backup> create_backup(const ConnectionPlan& plan, const std::filesystem::path& data_dir, const AgentSteps& steps,
                             const ApplySeams& seams = {});

// Writes the backup's manifest as it stands in memory (whole, replacing the
// last one, and ending its journal); `step` names the write for the seams.
Status write_backup_manifest(Backup& backup, const ApplySeams& seams, std::string_view step);

// Writes the manifest whole as it stands and records each later change of an
// entry in its journal, until the next whole write.
Status start_backup_journal(Backup& backup, const ApplySeams& seams, std::string_view step);

// Records entry `index` as it stands in memory: in the journal once one is
// started, flushed as `flush` says, else by a whole write (always flushed).
Status record_backup_entry(Backup& backup, std::size_t index, const ApplySeams& seams, std::string_view step,
                           JournalFlush flush);

}  // namespace tavro::engine
