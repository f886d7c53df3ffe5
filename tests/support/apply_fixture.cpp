/*
 * Builds the files, databases and plans that apply engine tests work on, and inspects what an
 * apply leaves behind. The helpers for files and databases write the starting state to disk at
 * once and return a change describing it with its hashes. These changes go through register_plan,
 * whose returned id is what apply() takes. Setup errors are thrown as exceptions, so a test does
 * not go on with a half-made plan.
 */
#include "support/apply_fixture.h"

#include <stdexcept>

#include "core/ids.h"
#include "engine/apply_engine.h"
#include "engine/backup_manifest.h"
#include "engine/file_hash.h"
#include "engine/migration_stats.h"
#include "engine/plan_store.h"

namespace tavro::testing {
namespace {

std::filesystem::path made(const std::filesystem::path& path) {
  // canonical fails on a path that does not exist, so the folder is created first. The result has
  // its symbolic links resolved.
  std::filesystem::create_directories(path);
  return std::filesystem::canonical(path);
}

}  // namespace

void make_state_database(const std::filesystem::path& path, JournalMode mode) {
  std::filesystem::create_directories(path.parent_path());
  const std::string journal = mode == JournalMode::Wal ? "PRAGMA journal_mode=WAL;" : "PRAGMA journal_mode=DELETE;";
  // Only t1, t4 and c1 are to be rewritten, which makes the three of kStateRows. Row x9 also has a
  // foreign provider but is left out of kStateIds, so it shows whether the migration keeps to the
  // listed ids.
  run_sql(path, journal +
                    "CREATE TABLE threads (id TEXT PRIMARY KEY, model_provider TEXT, title TEXT);"
                    "INSERT INTO threads VALUES ('t1', 'anthropic', 'first'), ('t2', 'openai', 'second'),"
                    " ('t3', NULL, 'third'), ('t4', ' custom ', 'fourth'), ('t5', '  ', 'fifth'),"
                    " ('x9', 'other', 'not in the plan');"
                    "CREATE TABLE local_thread_catalog (id TEXT PRIMARY KEY, model_provider TEXT);"
                    "INSERT INTO local_thread_catalog VALUES ('c1', 'moonshot'), ('c2', 'openai');");
}

std::string state_rows(const std::filesystem::path& path) {
  // The constant first column tells the tables apart in the joined text, and ordering by id makes
  // two snapshots comparable as strings.
  return query_rows(path, "SELECT 'threads', * FROM threads ORDER BY id") + "\n" +
         query_rows(path, "SELECT 'catalog', * FROM local_thread_catalog ORDER BY id");
}

// Offsets refer to the original content and end is exclusive, so patches must be in ascending
// order and must not overlap; otherwise patch.start - position would wrap around. For "abcdef"
// with "X" for 1 to 3, it copies "a", adds "X", moves to 3 and ends with "def": "aXdef".
std::string patched(const std::string& content, const std::vector<engine::ContentPatch>& patches) {
  std::string out;
  std::size_t position = 0;
  for (const auto& patch : patches) {
    out.append(content, position, patch.start - position);
    out += patch.replacement;
    position = patch.end;
  }
  out.append(content, position);
  return out;
}

// tmp is declared before both folders and is therefore constructed before they are made inside it.
ApplyFixture::ApplyFixture() : data_dir(made(tmp / "data" / kTestIdentifier)), home(made(tmp / "home")) {}

engine::EngineContext ApplyFixture::context() {
  // Built anew on each call, so a test that points steps elsewhere changes the next apply.
  return engine::EngineContext{engine, {kTestIdentifier, kTestPreviousIdentifier, tmp / "user-locks"}, {}, *steps};
}

engine::FileChange ApplyFixture::whole(const std::string& relative, const std::optional<std::string>& before,
                                       const std::string& after) {
  engine::FileChange change;
  change.path = at(relative);
  // Without a previous text nothing is written and before_hash stays unset. An empty text is
  // different: it makes an empty file that has a hash.
  if (before) {
    write_file(change.path, *before);
    change.before_hash = sha256_hex(*before);
  }
  change.content = engine::WholeContent{after};
  change.after_hash = sha256_hex(after);
  change.before = before.value_or("");
  change.after = after;
  return change;
}

engine::FileChange ApplyFixture::patch(const std::string& relative, const std::string& content,
                                       std::vector<engine::ContentPatch> patches) {
  engine::FileChange change;
  change.path = at(relative);
  write_file(change.path, content);
  change.before_hash = sha256_hex(content);
  // Has to come before the next statement, which moves the patches away; afterwards the hash would
  // be taken over unpatched content.
  change.after_hash = sha256_hex(patched(content, patches));
  change.content = engine::PatchedContent{std::move(patches)};
  change.before = "patched";
  change.after = "patched";
  return change;
}

engine::DatabaseChange ApplyFixture::database(const std::string& relative, JournalMode mode) {
  engine::DatabaseChange change;
  change.path = at(relative);
  make_state_database(change.path, mode);
  // Taken once the tables are filled, so it describes the state from which the plan starts.
  auto hash = hash_database(change.path);
  if (!hash) throw std::runtime_error(hash.error());
  change.hash = *hash;
  change.tables = {"threads", "local_thread_catalog"};
  change.ids = kStateIds;
  change.rows = kStateRows;
  return change;
}

engine::ConnectionPlan ApplyFixture::make_plan(std::vector<engine::FileChange> files,
                                               std::vector<engine::DatabaseChange> databases,
                                               std::optional<std::string> agent_id, std::string kind) {
  engine::ConnectionPlan plan;
  plan.plan_id = new_uuid_v4();
  plan.kind = std::move(kind);
  plan.home = home;
  plan.agent_id = std::move(agent_id);
  // The sizes are read before the two vectors are moved below. Two databases, for example, count
  // as 3 * 2 = 6 rows.
  plan.stats = engine::to_json(engine::MigrationStats{1, 2, files.size(), kStateRows * databases.size(), 0});
  plan.files = std::move(files);
  plan.databases = std::move(databases);
  plan.warnings = {"first warning", "second warning"};
  // The engine was built with the same clock, so moving the clock ages the plan from the engine's
  // point of view.
  plan.created_at = clock.now();
  return plan;
}

std::string ApplyFixture::register_plan(std::vector<engine::FileChange> files,
                                        std::vector<engine::DatabaseChange> databases,
                                        std::optional<std::string> agent_id, std::string kind) {
  engine::ConnectionPlan plan = make_plan(std::move(files), std::move(databases), std::move(agent_id), std::move(kind));
  // Copied out first, because the plan itself is moved into the engine.
  std::string id = plan.plan_id;
  auto registered = engine::register_plan(engine, std::move(plan));
  if (!registered) throw std::runtime_error(registered.error());
  return id;
}

Result<Json> ApplyFixture::apply(const std::string& plan_id) {
  return engine::apply_plan(context(), plan_id, data_dir);
}

std::vector<std::filesystem::path> ApplyFixture::backups() const {
  std::vector<std::filesystem::path> found;
  const auto root = data_dir / engine::kBackupsDirName;
  // A directory_iterator would throw on a missing folder; here that simply means that no backup
  // was made.
  if (!std::filesystem::exists(root)) return found;
  for (const auto& item : std::filesystem::directory_iterator(root)) found.push_back(item.path());
  return found;
}

std::vector<std::string> ApplyFixture::leftover_temporaries() const {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::recursive_directory_iterator(home)) {
    const std::string name = item.path().filename().string();
    if (name.starts_with(".tavro-") && name.ends_with(".tmp")) found.push_back(name);
  }
  return found;
}

std::string backup_id_of(const std::string& error) {
  // The last marker counts, in case the message before it contains the same text. "x; backupId=ab"
  // has it at 1, and skipping its 11 characters leaves "ab". Without a marker the result is empty.
  const auto at = error.rfind("; backupId=");
  if (at == std::string::npos) return {};
  return error.substr(at + std::string("; backupId=").size());
}

}  // namespace tavro::testing
