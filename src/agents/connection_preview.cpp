#include "agents/connection_preview.h"

#include "agents/agent_homes.h"
#include "agents/agent_ids.h"
#include "core/ids.h"
#include "core/payload_fields.h"
#include "core/unicode.h"
#include "engine/plan_store.h"
#include "engine/secret_masking.h"

namespace tavro::agents {
namespace {

constexpr std::string_view kHiddenBefore = "(credential contents hidden)";
constexpr std::string_view kHiddenAfter = "(API-key credentials updated; contents hidden)";

bool holds_credentials(const std::filesystem::path& path, const std::optional<std::string>& current,
                       const std::string& after) {
  const std::string name = path.filename().string();
  if (name == "auth.json") return true;
  if (name != "config.toml") return false;
  constexpr std::string_view kToken = "experimental_bearer_token";
  const bool before_has = current && unicode::lossy_utf8(*current).find(kToken) != std::string::npos;
  return before_has || unicode::lossy_utf8(after).find(kToken) != std::string::npos;
}

const Configurator* configurator_for(const GenericConfigurators& configurators, std::string_view agent_id) {
  if (agent_id == kKimiCode) return &configurators.kimi;
  if (agent_id == kClaudeDesktop) return &configurators.claude_desktop;
  if (agent_id == kClaudeCli) return &configurators.claude_code;
  if (agent_id == kCodexCli || agent_id == kCodexDesktop) return &configurators.codex;
  return nullptr;
}

}  // namespace

bool is_valid_model_id(std::string_view id) {
  return id.size() <= kMaxModelIdBytes && !unicode::is_blank(id) && !unicode::has_control(id);
}

Status check_api_key(std::string_view key) {
  if (key.size() > kMaxApiKeyBytes || unicode::has_control(key))
    return fail(std::string("invalid_key: Invalid API key"));
  return {};
}

Result<std::vector<std::string>> validate_model_selection(const Json& payload, const std::string& default_model) {
  if (!is_valid_model_id(default_model)) return fail(std::string("invalid_model: Invalid model identifier"));
  std::vector<std::string> kept;
  auto models = payload.is_object() ? payload.find("models") : payload.end();
  if (!payload.is_object() || models == payload.end()) {
    kept.push_back(default_model);
    return kept;
  }
  if (!models->is_array()) return fail(std::string("invalid_model: models must be an array of model IDs"));
  if (models->empty() || models->size() > kMaxSelectedModels) {
    return fail(std::string("invalid_model: Select between 1 and 128 models"));
  }
  for (const auto& element : *models) {
    if (!element.is_string() || !is_valid_model_id(element.get_ref<const std::string&>())) {
      return fail(std::string("invalid_model: Invalid model identifier in models"));
    }
    const std::string& id = element.get_ref<const std::string&>();
    if (std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
  }
  auto found = std::find(kept.begin(), kept.end(), default_model);
  if (found == kept.end()) return fail(std::string("invalid_model: The default model must be included in models"));
  kept.erase(found);
  kept.insert(kept.begin(), default_model);
  return kept;
}

void record_file_change(std::vector<engine::FileChange>& changes, const std::filesystem::path& path,
                        const std::optional<std::string>& current, const std::string& after) {
  if (current && *current == after) return;
  engine::FileChange change;
  change.path = path;
  change.content = engine::WholeContent{after};
  if (current) change.before_hash = sha256_hex(*current);
  change.after_hash = sha256_hex(after);
  if (holds_credentials(path, current, after)) {
    change.holds_credential = true;
    change.before = kHiddenBefore;
    change.after = kHiddenAfter;
  } else {
    change.before = current ? engine::mask_secret_lines(unicode::lossy_utf8(*current)) : std::string("(new file)");
    change.after = engine::mask_secret_lines(unicode::lossy_utf8(after));
  }
  changes.push_back(std::move(change));
}

Result<Json> preview_generic_connection(const PreviewContext& context, const LocalRequest& request) {
  const Json& payload = request.payload;
  TAVRO_ASSIGN(const std::string agent_id, required_payload_str(payload, "agentId"));
  const Configurator* configurator = configurator_for(context.configurators, agent_id);
  if (configurator == nullptr) {
    return fail(std::string(
        "unsupported_agent: Claude Desktop and Kimi require separately verified version-specific adapters"));
  }
  TAVRO_ASSIGN(const std::filesystem::path home, resolve_agent_home(agent_id, request));
  TAVRO_ASSIGN(const std::string model, required_payload_str(payload, "model"));
  TAVRO_ASSIGN(const std::string api_key, required_payload_str(payload, "apiKey"));
  TAVRO_ASSIGN(const std::vector<std::string> models, validate_model_selection(payload, model));
  TAVRO_TRY(check_api_key(api_key));

  PreviewRecord record;
  TAVRO_TRY((*configurator)(
      ConnectionRequest{home, payload, model, models, api_key, context.gateway_origin, context.environment}, record));

  std::vector<std::filesystem::path> targets;
  for (const auto& change : record.changes) targets.push_back(change.path);
  TAVRO_TRY(engine::check_agent_not_running(context.running_agents, home, targets));
  engine::mark_credential_changes(record.changes, api_key);

  return engine::register_plan(
      context.engine, engine::new_connection_plan(context.engine, home, agent_id, std::move(record.changes),
                                                  std::move(record.related_files), std::move(record.warnings)));
}

}  // namespace tavro::agents
