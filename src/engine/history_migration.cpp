#include "engine/history_migration.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ids.h"
#include "core/local_error.h"
#include "core/unicode.h"
#include "engine/agent_running.h"
#include "engine/migration_stats.h"
#include "engine/plan_store.h"
#include "engine/session_scan.h"
#include "engine/state_database_scan.h"
#include "platform/directories.h"
#include "platform/files.h"

namespace tavro::engine {
namespace {

constexpr unsigned kMaxScanThreads = 8;

bool include_archived(const Json& payload) {
  if (!payload.is_object()) return true;
  const auto value = payload.find("includeArchived");
  return value == payload.end() || !value->is_boolean() || value->get<bool>();
}

// The session files are held as their paths' text until a file becomes part of
// the plan: a home of many thousand sessions costs one string per file.
struct Walk {
  std::vector<std::string> session_files;
  std::vector<std::string> warnings;
  std::uint64_t links = 0;
};

// Every .jsonl file below the directory, each directory's contents right after
// it, links reported and never followed.
Status walk_below(const std::filesystem::path& dir, Walk& walk) {
  auto listing = platform::list_directory(dir);
  if (!listing) return fail(with_io_error_context("read_failed", listing.error()));
  for (const platform::DirectoryEntry& entry : *listing) {
    const std::filesystem::path path = dir / entry.name;
    if (entry.kind == platform::EntryKind::Link) {
      walk.warnings.push_back("Skipped symbolic link: " + unicode::path_text(path));
      ++walk.links;
    } else if (entry.kind == platform::EntryKind::Directory) {
      TAVRO_TRY(walk_below(path, walk));
    } else if (path.extension() == ".jsonl") {
      walk.session_files.push_back(path.native());
    }
  }
  return {};
}

// The session files of a session directory, which must not be a link itself.
Status walk_session_dir(const std::filesystem::path& dir, Walk& walk) {
  auto target = platform::target_metadata(dir);
  if (!target || !target->has_value()) return {};  // missing or out of reach: nothing to migrate there
  auto entry = platform::entry_metadata(dir);
  if (!entry) return fail(with_io_error_context("read_failed", entry.error()));
  if (!entry->has_value()) return {};
  if ((*entry)->kind == platform::EntryKind::Link) {
    return fail(local_error("unsafe_path", "Session directories must not be symbolic links"));
  }
  if ((*entry)->kind != platform::EntryKind::Directory) return {};
  return walk_below(dir, walk);
}

// Component by component, each component by its bytes: for paths written
// without empty components, the separator sorts before every other byte.
bool path_text_less(std::string_view a, std::string_view b) {
  const auto key = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c); };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&key](char x, char y) { return key(x) < key(y); });
}

void sort_by_path(std::vector<std::filesystem::path>& paths) {
  std::stable_sort(paths.begin(), paths.end(),
                   [](const std::filesystem::path& a, const std::filesystem::path& b) { return a.compare(b) < 0; });
}

Result<std::vector<std::filesystem::path>> state_databases(const std::filesystem::path& home) {
  std::vector<std::filesystem::path> found;
  auto listing = platform::list_directory(home);
  if (!listing) return fail(with_io_error_context("read_failed", listing.error()));
  for (const platform::DirectoryEntry& entry : *listing) {
    const std::string name = unicode::path_text(entry.name);
    if (name.starts_with("state_") && name.ends_with(".sqlite")) found.push_back(home / entry.name);
  }
  sort_by_path(found);
  return found;
}

FileChange session_change(const std::filesystem::path& path, SessionScan& scan) {
  FileChange change;
  change.path = path;
  change.before = std::to_string(scan.patches.size()) + " non-OpenAI session_meta records";
  change.after = "session_meta.payload.model_provider \xE2\x86\x92 openai; all message bytes preserved";
  change.content = PatchedContent{std::move(scan.patches)};
  change.before_hash = std::move(scan.before_hash);
  change.before_stamp = scan.stamp;
  change.after_hash = std::move(scan.after_hash);
  return change;
}

// What the scans of all session files leave for the plan: nothing per file
// but the changes, the ids and the files skipped.
struct Scanned {
  std::vector<std::pair<std::size_t, FileChange>> changes;  // by the file's index
  std::vector<std::size_t> invalid;                         // indexes of files skipped as invalid
  std::vector<std::string> session_ids;                     // sorted, each once
  std::optional<std::pair<std::size_t, std::string>> first_error;
};

// Scans the files on several threads. The first failure in the files' order is
// the answer: files after one that failed are not scanned.
Scanned scan_session_files(std::span<const std::string> files) {
  Scanned scanned;
  std::mutex mutex;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed_at{files.size()};
  auto work = [&] {
    SessionLineReader reader;
    std::vector<std::string> ids;
    for (std::size_t i; (i = next.fetch_add(1)) < failed_at.load();) {
      const std::filesystem::path path(files[i]);
      auto scan = scan_session_file(path, reader);
      std::lock_guard lock(mutex);
      if (!scan) {
        if (!scanned.first_error || i < scanned.first_error->first) scanned.first_error.emplace(i, scan.error());
        failed_at.store(std::min(failed_at.load(), i));
        continue;
      }
      if (scan->invalid) {
        scanned.invalid.push_back(i);
        continue;
      }
      std::move(scan->session_ids.begin(), scan->session_ids.end(), std::back_inserter(ids));
      if (!scan->patches.empty()) scanned.changes.emplace_back(i, session_change(path, *scan));
    }
    std::lock_guard lock(mutex);
    std::move(ids.begin(), ids.end(), std::back_inserter(scanned.session_ids));
  };
  const unsigned threads = std::min<unsigned>({std::max(1u, std::thread::hardware_concurrency()), kMaxScanThreads,
                                               static_cast<unsigned>(std::max<std::size_t>(1, files.size()))});
  {
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
  }
  std::sort(scanned.changes.begin(), scanned.changes.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::sort(scanned.invalid.begin(), scanned.invalid.end());
  std::sort(scanned.session_ids.begin(), scanned.session_ids.end());
  scanned.session_ids.erase(std::unique(scanned.session_ids.begin(), scanned.session_ids.end()),
                            scanned.session_ids.end());
  return scanned;
}

}  // namespace

Result<Json> preview_history_migration(const EngineContext& context, const Json& payload,
                                       const std::filesystem::path& home) {
  Walk walk;
  TAVRO_TRY(walk_session_dir(home / "sessions", walk));
  if (include_archived(payload)) TAVRO_TRY(walk_session_dir(home / "archived_sessions", walk));
  std::stable_sort(walk.session_files.begin(), walk.session_files.end(), path_text_less);
  TAVRO_ASSIGN(const auto databases, state_databases(home));

  // The databases first, then the session files, in one list of texts.
  std::vector<std::string> targets;
  targets.reserve(databases.size() + walk.session_files.size());
  for (const auto& database : databases) targets.push_back(database.native());
  std::move(walk.session_files.begin(), walk.session_files.end(), std::back_inserter(targets));
  walk.session_files = std::vector<std::string>();
  TAVRO_TRY(check_agent_not_running(context.running_agents, home, targets));
  const std::span<const std::string> session_files = std::span<const std::string>(targets).subspan(databases.size());

  ConnectionPlan plan;
  plan.warnings = std::move(walk.warnings);
  MigrationStats stats;
  stats.scanned_files = session_files.size();
  stats.skipped_files = walk.links;
  Scanned scanned = scan_session_files(session_files);
  if (scanned.first_error) return fail(std::move(scanned.first_error->second));
  for (const std::size_t i : scanned.invalid) {
    plan.warnings.push_back("Skipped invalid JSONL file: " + unicode::path_text(session_files[i]));
    ++stats.skipped_files;
  }
  for (auto& [index, change] : scanned.changes) plan.files.push_back(std::move(change));
  scanned.changes = {};

  std::vector<std::string>& session_ids = scanned.session_ids;
  stats.candidate_sessions = session_ids.size();
  for (std::size_t d = 0; d < databases.size(); ++d) {
    TAVRO_ASSIGN(StateDatabaseScan scan, scan_state_database(databases[d], session_ids));
    if (scan.rows == 0) continue;
    stats.sqlite_rows += scan.rows;
    // Each database's change names every id; the last database takes them over.
    const bool last = d + 1 == databases.size();
    plan.databases.push_back(DatabaseChange{databases[d], std::move(scan.hash), std::move(scan.tables),
                                            last ? std::move(session_ids) : session_ids, scan.rows});
  }

  stats.changed_files = plan.files.size();
  if (stats.sqlite_rows == 0 && stats.changed_files == 0) {
    plan.warnings.push_back("No non-OpenAI history providers were found");
  }
  if (stats.skipped_files != 0) {
    plan.warnings.push_back("Some files were skipped; this plan does not claim complete migration coverage");
  }
  plan.plan_id = new_uuid_v4();
  plan.kind = std::string(kHistoryPlanKind);
  plan.home = home;
  plan.agent_id = "codex-desktop";
  plan.stats = to_json(stats);
  plan.created_at = context.engine.clock.now();
  return register_plan(context.engine, std::move(plan));
}

}  // namespace tavro::engine
