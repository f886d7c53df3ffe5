#include "engine/plan_store.h"

#include "engine/migration_stats.h"

#include "core/ids.h"

#include <string>

#include "core/unicode.h"

namespace tavro::engine {
namespace {

// Paths are bytes here; the page gets text, with anything that is not UTF-8
// replaced by U+FFFD.
Json change_item(std::string path, std::string_view kind, std::string before, std::string after) {
  return Json{{"after", std::move(after)}, {"before", std::move(before)}, {"kind", kind}, {"path", std::move(path)}};
}

}  // namespace

Json preview_changes(std::span<const FileChange> files, std::span<const DatabaseChange> databases) {
  Json changes = Json::array();
  for (const auto& file : files) {
    changes.push_back(
        change_item(unicode::path_text(file.path), file.before_hash ? "update" : "create", file.before, file.after));
  }
  for (const auto& database : databases) {
    changes.push_back(change_item(unicode::path_text(database.path), "database",
                                  std::to_string(database.rows) + " provider rows",
                                  "model_provider \xE2\x86\x92 openai"));
  }
  return changes;
}

Json plan_preview(const ConnectionPlan& plan) {
  return Json{
      {"agentId", plan.agent_id ? Json(*plan.agent_id) : Json(nullptr)},
      {"changes", preview_changes(plan.files, plan.databases)},
      {"home", unicode::path_text(plan.home)},
      {"kind", plan.kind},
      {"planId", plan.plan_id},
      {"stats", plan.stats},
      {"warnings", plan.warnings},
  };
}

Result<Json> register_plan(ChangeEngine& engine, ConnectionPlan plan) {
  Json preview = plan_preview(plan);
  TAVRO_ASSIGN(auto table, engine.plan_lock.lock());
  table->prune_expired(engine.clock.now());
  if (table->size() >= PlanTable::kCapacity) return fail(std::string("too_many_plans: Close old previews and retry"));
  table->insert(std::move(plan));
  return preview;
}

Result<Json> cancel_plan(ChangeEngine& engine, std::string_view plan_id) {
  TAVRO_ASSIGN(auto writer, engine.write_lock.lock());
  bool cancelled = false;
  {
    TAVRO_ASSIGN(auto table, engine.plan_lock.lock());
    cancelled = table->remove(plan_id);
  }
  return Json{{"cancelled", cancelled}, {"planId", plan_id}};
}

void mark_credential_changes(std::vector<FileChange>& changes, std::string_view api_key) {
  if (api_key.empty()) return;
  for (FileChange& change : changes) {
    const auto* whole = std::get_if<WholeContent>(&change.content);
    if (whole != nullptr && whole->bytes.find(api_key) != std::string::npos) change.holds_credential = true;
  }
}

ConnectionPlan new_connection_plan(const ChangeEngine& engine, const std::filesystem::path& home, std::string agent_id,
                                   std::vector<FileChange> files, std::vector<RelatedFile> related_files,
                                   std::vector<std::string> warnings) {
  MigrationStats stats;
  stats.changed_files = files.size();
  ConnectionPlan plan;
  plan.plan_id = new_uuid_v4();
  plan.kind = kConnectionPlanKind;
  plan.home = home;
  plan.agent_id = std::move(agent_id);
  plan.files = std::move(files);
  plan.related_files = std::move(related_files);
  plan.warnings = std::move(warnings);
  plan.stats = to_json(stats);
  plan.created_at = engine.clock.now();
  return plan;
}

}  // namespace tavro::engine
