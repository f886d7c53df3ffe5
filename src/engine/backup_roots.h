// Where backups are kept and looked for. New backups go under the application
// data directory; backups of an older installation, whose data directory was
// named by the previous application identifier, are still found, listed and
// locked there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace tavro::engine {

// The two application identifiers, build settings that the shell hands in.
struct BackupRootSettings {
  std::string identifier;           // names the application data directory
  std::string previous_identifier;  // named it in older installations
  // The one per-user folder, shared by every instance and every data directory,
  // where homes are also locked by their file identity (see lock_home). Empty
  // only where a test of another part leaves it out.
  std::filesystem::path identity_locks_dir = {};
};

// The data directory itself, then (only when its last component is exactly the
// identifier and the sibling named by the previous identifier holds
// native-backups) that sibling. A failed existence test answers "read_failed: ...";
// a sibling whose native-backups does not validate answers the validation's error.
Result<std::vector<std::filesystem::path>> backup_roots(const std::filesystem::path& data_dir,
                                                        const BackupRootSettings& settings);

}  // namespace tavro::engine
