// Backups made by hand in the manifest form the apply writes, for tests of the
// code that reads, locks and restores them: a data directory and an agent home in
// a temporary directory, targets written as an apply leaves them, copies as the
// backup step makes them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/backup_manifest.h"
#include "support/temp_dir.h"

namespace tavro::testing {

inline constexpr const char* kTestIdentifier = "ai.tavro.connect";
inline constexpr const char* kTestPreviousIdentifier = "ai.tavro.desktop";

class HandMadeBackup {
 public:
  // A completed connection backup of `agent_id` in `<tmp>/data/ai.tavro.connect`
  // for the home `<tmp>/home` (both created, in canonical form).
  explicit HandMadeBackup(const TempDir& tmp, std::string kind = "connection",
                          std::optional<std::string> agent_id = "claude-cli");

  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& dir() const { return dir_; }
  const std::string& id() const { return manifest_.backup_id; }
  engine::Manifest& manifest() { return manifest_; }
  const engine::Manifest& manifest() const { return manifest_; }

  // A file the apply wrote: its copy holds `before` (no copy when the file did
  // not exist), the target holds `after` now. Returns the entry's index.
  std::size_t add_file(const std::string& relative, const std::optional<std::string>& before, const std::string& after,
                       std::string state = "applied");
  // A database the apply updated: the target's current content is copied as the
  // backup step copies it, then `update_sql` runs on the target; the entry's
  // after hash is the database hash then. Returns the entry's index.
  std::size_t add_database(const std::string& relative, const std::string& update_sql, std::string state = "applied");

  // Writes manifest.json in the manifest form.
  void write() const;

 private:
  std::filesystem::path data_dir_;
  std::filesystem::path home_;
  std::filesystem::path dir_;
  engine::Manifest manifest_;
  std::size_t files_ = 0;
  std::size_t databases_ = 0;
};

// Runs statements on a database (created when missing) and fails the test on errors.
void run_sql(const std::filesystem::path& database, const std::string& sql);
// The rows of a query, each row's columns joined with '|', rows with '\n'.
std::string query_rows(const std::filesystem::path& database, const std::string& sql);

}  // namespace tavro::testing
