// Reaching a backup: finding it by id in the backup roots, reading and checking
// its manifest, writing the manifest back, and the containment check that every
// restore and apply target (and every file written into a backup directory)
// must pass. None of these takes a lock; callers hold the engine's locks.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.h"
#include "engine/backup_manifest.h"
#include "engine/backup_roots.h"

namespace tavro::engine {

struct OpenedBackup {
  std::filesystem::path directory;
  Manifest manifest;
};

// Finds `<root>/native-backups/<id>` in the backup roots, in order, with the id
// used exactly as given (it must parse as a UUID in one of the standard forms,
// so it can never name another place), and reads its manifest.
Result<OpenedBackup> open_backup(std::string_view backup_id, const std::filesystem::path& data_dir,
                                 const BackupRootSettings& settings);

// A manifest grows with the plan's targets (about half a KiB each); the limit
// keeps a damaged one from filling the memory, far above any real plan.
inline constexpr std::size_t kMaxManifestBytes = 256 * 1024 * 1024;

// Reads and checks manifest.json of one backup directory, with the journal of
// an apply under way replayed onto it (manifest_journal.h): version 1, the
// `backupId` equal to `backup_id` byte for byte, and every `backupName` a plain
// file name.
Result<Manifest> read_manifest(std::string_view backup_id, const std::filesystem::path& backup_dir);

// Replaces `<backup_dir>/manifest.json` whole with the manifest's text (and so
// drops the journal of the manifest it replaced).
Status write_manifest(const std::filesystem::path& backup_dir, const Manifest& manifest);

// The target must be absolute, free of ".." and inside `root` (component by
// component); `root` must still validate to itself; and no existing component of
// the target's path may be a link.
Status check_backup_target(const std::filesystem::path& target, const std::filesystem::path& root);

// The same check of every target, in order (the first failure is the answer),
// the root validated once: components up to the root are the root's own, which
// its validation has just looked at.
Status check_backup_targets(std::span<const std::filesystem::path> targets, const std::filesystem::path& root);

}  // namespace tavro::engine
