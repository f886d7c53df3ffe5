// The three phases of a restore, used by restore_engine.cpp: the inspection that
// decides every entry without writing anything, the snapshot of the user's
// conflicted files, and the writing that puts the targets back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "engine/agent_steps.h"
#include "engine/apply_seams.h"
#include "engine/backup_manifest.h"
#include "engine/file_hash.h"

namespace tavro::engine::restore {

// One target to put back: to its backup copy (deleted when it did not exist
// before the apply) or, with a replacement, to the merged content.
struct Action {
  const BackupEntry* entry = nullptr;
  OptionalHash current_hash;  // as the inspection read it
  std::optional<std::string> replacement;
};

// A target the user changed that no step could merge, kept for review.
struct Conflict {
  const BackupEntry* entry = nullptr;
  OptionalHash current_hash;
};

struct Inspection {
  std::vector<Action> actions;  // in manifest order
  std::vector<Conflict> conflicts;
};

// Phase 1. `review_active` turns conflicts into listed conflicts instead of errors.
Result<Inspection> inspect(const AgentSteps& steps, const std::filesystem::path& backup_dir, const Manifest& manifest,
                           bool review_active, const ApplySeams& seams);

// The target's current hash: the database hash for a database, else the file's.
Result<OptionalHash> current_hash_of(const BackupEntry& entry);

// The document the token is computed from: {"backupId", "files": [{"afterHash",
// "beforeHash", "currentHash", "path"}]}, paths relative to the home.
Json conflict_document(const Manifest& manifest, const std::vector<Conflict>& conflicts);
// The target's path below the home, and the same as text for the page (lossy
// where the path is not UTF-8; the snapshot keeps the exact name).
std::filesystem::path relative_path(const Manifest& manifest, const BackupEntry& entry);
std::string relative_path_text(const Manifest& manifest, const BackupEntry& entry);

// Phase 2, once confirmed: keeps the user's current version of every conflicted
// target under `<snapshot>/files/<relative path>`, verified, and the document
// text as `<snapshot>/manifest.json`.
Status write_snapshot(const Manifest& manifest, const std::filesystem::path& validated_backup_dir,
                      const std::filesystem::path& snapshot, const std::vector<Conflict>& conflicts,
                      const std::string& document_text, const ApplySeams& seams);

// Phase 3: the actions from the last to the first.
Status put_back(const std::filesystem::path& backup_dir, const Manifest& manifest, const std::vector<Action>& actions,
                const ApplySeams& seams);

}  // namespace tavro::engine::restore
