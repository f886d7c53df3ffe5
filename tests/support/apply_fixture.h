// An agent home with real files and real SQLite databases, and plans over them
// registered directly with a change engine of the test's own, for tests of the
// apply engine, its roll-back and its crash safety.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "core/result.h"
#include "engine/agent_steps.h"
#include "engine/change_engine.h"
#include "engine/connection_plan.h"
#include "engine/engine_context.h"
#include "support/hand_made_backup.h"
#include "support/temp_dir.h"

namespace tavro::testing {

// A state database of Codex: rows of `threads` and `local_thread_catalog`, of
// which "t1" and "t4" (threads) and "c1" (catalog) have a provider that the
// migration rewrites; the others are "openai", NULL or blank.
enum class JournalMode { Delete, Wal };
void make_state_database(const std::filesystem::path& path, JournalMode mode);
// Every row of both tables, in id order, for comparisons row by row.
std::string state_rows(const std::filesystem::path& path);
inline const std::vector<std::string> kStateIds = {"c1", "c2", "t1", "t2", "t3", "t4", "t5"};
inline constexpr std::uint64_t kStateRows = 3;
// state_rows once the migration of kStateIds has run.
inline const std::string kMigratedStateRows =
    "threads|t1|openai|first\nthreads|t2|openai|second\nthreads|t3|NULL|third\nthreads|t4|openai|fourth\n"
    "threads|t5|  |fifth\nthreads|x9|other|not in the plan\ncatalog|c1|openai\ncatalog|c2|openai";

// The bytes of a file after the patches, applied in memory.
std::string patched(const std::string& content, const std::vector<engine::ContentPatch>& patches);

struct ApplyFixture {
  ApplyFixture();

  TempDir tmp;
  ManualClock clock;
  engine::ChangeEngine engine{clock};
  std::filesystem::path data_dir;
  std::filesystem::path home;
  const engine::AgentSteps* steps = &engine::no_agent_steps();
  engine::EngineContext context();

  std::filesystem::path at(const std::string& relative) const { return home / relative; }

  // A file the plan writes whole: `before` is written now (nothing when the
  // file does not exist yet).
  engine::FileChange whole(const std::string& relative, const std::optional<std::string>& before,
                           const std::string& after);
  // A file the plan patches: `content` is written now.
  engine::FileChange patch(const std::string& relative, const std::string& content,
                           std::vector<engine::ContentPatch> patches);
  // A state database (made now) whose provider rows the plan rewrites.
  engine::DatabaseChange database(const std::string& relative, JournalMode mode);

  // A plan of this engine's clock, agent and kind as given; registered.
  std::string register_plan(std::vector<engine::FileChange> files, std::vector<engine::DatabaseChange> databases,
                            std::optional<std::string> agent_id = "codex-cli", std::string kind = "connection");
  engine::ConnectionPlan make_plan(std::vector<engine::FileChange> files, std::vector<engine::DatabaseChange> databases,
                                   std::optional<std::string> agent_id = "codex-cli", std::string kind = "connection");
  Result<Json> apply(const std::string& plan_id);

  // Every backup directory made under the data directory.
  std::vector<std::filesystem::path> backups() const;
  // Names in the home (recursively) that hold temporary files of atomic writes.
  std::vector<std::string> leftover_temporaries() const;
};

// The backup id at the end of an "operation_rolled_back" or "restore_required" answer.
std::string backup_id_of(const std::string& error);

}  // namespace tavro::testing
