#include "engine/disconnect.h"

#include <variant>

#include "core/local_error.h"
#include "core/path_components.h"
#include "core/payload_fields.h"
#include "engine/backup_access.h"
#include "engine/backup_listing.h"
#include "engine/backup_manifest.h"
#include "engine/connection_plan.h"
#include "engine/home_lock.h"
#include "engine/restore_engine.h"

namespace tavro::engine {
namespace {

bool has_restorable_status(const Manifest& manifest) {
  return manifest.status == backup_status::kApplying || manifest.status == backup_status::kCompleted ||
         manifest.status == backup_status::kRestoreRequired;
}

bool in_scope(const AgentSteps& steps, const Manifest& manifest, std::string_view scope) {
  if (!manifest.agent_id) return false;
  const auto item_scope = steps.connection_scope(*manifest.agent_id);
  return item_scope && *item_scope == scope;
}

bool is_restorable_connection(const AgentSteps& steps, const Manifest& manifest, std::string_view scope,
                              const std::filesystem::path& home) {
  return manifest.kind == kConnectionPlanKind && !manifest.restored && has_restorable_status(manifest) &&
         same_path_components(manifest.home, home) && in_scope(steps, manifest, scope);
}

// The agent reads as connected while its route is in place or it names a model
// the agent cannot use: the older backups must still go.
bool reads_as_connected(const Json& status) {
  const auto connected = status.find("connected");
  if (connected != status.end() && connected->is_boolean() && connected->get<bool>()) return true;
  const auto incompatible = status.find("incompatibleModel");
  return incompatible != status.end() && incompatible->is_string();
}

RestoreReview review_of(const Json& payload) {
  RestoreReview review;
  const auto requested = payload.find("reviewConflicts");
  review.review_conflicts = requested != payload.end() && requested->is_boolean() && requested->get<bool>();
  const auto token = payload.find("conflictToken");
  if (token != payload.end() && token->is_string()) review.conflict_token = token->get<std::string>();
  return review;
}

}  // namespace

Result<std::vector<std::string>> agent_backups(const AgentSteps& steps, std::string_view agent_id,
                                               const std::filesystem::path& home, const std::filesystem::path& data_dir,
                                               const BackupRootSettings& roots) {
  const auto scope = steps.connection_scope(agent_id);
  if (!scope) return fail(local_error("unsupported_agent", "Unknown connection scope"));
  TAVRO_ASSIGN(const std::vector<Manifest> listing, list_backup_manifests(data_dir, roots));
  std::vector<std::string> ids;
  for (const Manifest& manifest : listing) {
    if (is_restorable_connection(steps, manifest, *scope, home)) ids.push_back(manifest.backup_id);
  }
  return ids;
}

Result<Json> disconnect_agent(const EngineContext& context, const DisconnectReadings& agent, const Json& payload,
                              const std::filesystem::path& data_dir) {
  TAVRO_ASSIGN(const std::string agent_id, required_payload_str(payload, "agentId"));
  TAVRO_ASSIGN(const std::string backup_id, required_payload_str(payload, "backupId"));
  TAVRO_ASSIGN(const std::filesystem::path home, agent.resolve_home(agent_id));
  TAVRO_ASSIGN(const auto writer, context.engine.write_lock.lock());
  TAVRO_ASSIGN(const HomeLock home_lock, lock_home(home, data_dir, context.roots));

  TAVRO_ASSIGN(const std::vector<std::string> backups,
               agent_backups(context.agent_steps, agent_id, home, data_dir, context.roots));
  // The page must have seen the newest backup: anything else means the agent
  // changed since it last looked.
  if (backups.empty() || backups.front() != backup_id) {
    return fail(local_error("connection_changed", "Refresh this Agent before disconnecting"));
  }

  const RestoreReview review = review_of(payload);
  std::size_t restored = 0;
  for (const std::string& id : backups) {
    if (restored > 0) {
      TAVRO_ASSIGN(const Json status, agent.detect());
      if (!reads_as_connected(status)) break;
    }
    TAVRO_ASSIGN(OpenedBackup backup, open_backup(id, data_dir, context.roots));
    TAVRO_ASSIGN(RestoreAnswer answer, prepare_restore(context, backup.directory, std::move(backup.manifest), review));
    if (auto* conflict = std::get_if<RestoreConflict>(&answer)) return conflict->to_json();
    ++restored;
  }
  return Json{{"backupId", backup_id}, {"restartRequired", true}, {"restored", true}, {"restoredCount", restored}};
}

}  // namespace tavro::engine
