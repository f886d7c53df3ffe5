#include "engine/history_migration.h"

#include <algorithm>
#include <atomic>
#include <set>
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

struct Walk {
  std::vector<std::filesystem::path> session_files;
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
      walk.session_files.push_back(path);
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

// Scans the files on several threads; the answers stay in the files' order.
std::vector<Result<SessionScan>> scan_session_files(const std::vector<std::filesystem::path>& files) {
  std::vector<Result<SessionScan>> scans(files.size(), Result<SessionScan>(fail(std::string("not scanned"))));
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    SessionLineReader reader;
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) scans[i] = scan_session_file(files[i], reader);
  };
  const unsigned threads = std::min<unsigned>({std::max(1u, std::thread::hardware_concurrency()), kMaxScanThreads,
                                               static_cast<unsigned>(std::max<std::size_t>(1, files.size()))});
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  return scans;
}

FileChange session_change(const std::filesystem::path& path, SessionScan& scan) {
  FileChange change;
  change.path = path;
  change.before = std::to_string(scan.patches.size()) + " non-OpenAI session_meta records";
  change.after = "session_meta.payload.model_provider \xE2\x86\x92 openai; all message bytes preserved";
  change.content = PatchedContent{std::move(scan.patches)};
  change.before_hash = scan.before_hash;
  change.after_hash = scan.after_hash;
  return change;
}

}  // namespace

Result<Json> preview_history_migration(const EngineContext& context, const Json& payload,
                                       const std::filesystem::path& home) {
  Walk walk;
  TAVRO_TRY(walk_session_dir(home / "sessions", walk));
  if (include_archived(payload)) TAVRO_TRY(walk_session_dir(home / "archived_sessions", walk));
  sort_by_path(walk.session_files);
  TAVRO_ASSIGN(const auto databases, state_databases(home));

  std::vector<std::filesystem::path> targets = databases;
  targets.insert(targets.end(), walk.session_files.begin(), walk.session_files.end());
  TAVRO_TRY(check_agent_not_running(context.running_agents, home, targets));

  ConnectionPlan plan;
  plan.warnings = std::move(walk.warnings);
  MigrationStats stats;
  stats.scanned_files = walk.session_files.size();
  stats.skipped_files = walk.links;
  std::set<std::string> session_ids;
  auto scans = scan_session_files(walk.session_files);
  for (std::size_t i = 0; i < scans.size(); ++i) {
    if (!scans[i]) return scans[i].failure();
    SessionScan& scan = *scans[i];
    if (scan.invalid) {
      plan.warnings.push_back("Skipped invalid JSONL file: " + unicode::path_text(walk.session_files[i]));
      ++stats.skipped_files;
      continue;
    }
    session_ids.insert(scan.session_ids.begin(), scan.session_ids.end());
    if (!scan.patches.empty()) plan.files.push_back(session_change(walk.session_files[i], scan));
  }

  for (const auto& path : databases) {
    TAVRO_ASSIGN(StateDatabaseScan scan, scan_state_database(path, session_ids));
    if (scan.rows == 0) continue;
    stats.sqlite_rows += scan.rows;
    plan.databases.push_back(DatabaseChange{path, std::move(scan.hash), std::move(scan.tables),
                                            std::vector<std::string>(session_ids.begin(), session_ids.end()),
                                            scan.rows});
  }

  stats.candidate_sessions = session_ids.size();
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
