#include "agents/codex/codex_model_catalog.h"

#include "agents/codex/codex_instructions.h"
#include "agents/codex/codex_reasoning_capabilities.h"
#include "core/local_error.h"
#include "engine/config_read.h"

namespace tavro::agents::codex {
namespace {

constexpr std::string_view kOpenAiPrefix = "openai/";

std::string_view slug_of(std::string_view model_id) {
  if (model_id.starts_with(kOpenAiPrefix)) model_id.remove_prefix(kOpenAiPrefix.size());
  return model_id;
}

Json level_objects(const Json& capability) {
  Json levels = Json::array();
  if (!capability.is_object()) return levels;
  for (const auto& level : capability.at("levels")) levels.push_back(Json{{"description", level}, {"effort", level}});
  return levels;
}

Json entry_for(const std::string& model_id, std::size_t priority, const Json& payload) {
  const Json capability = catalog_capability(model_id, payload);
  return Json{
      {"slug", model_id},
      {"display_name", model_id},
      {"description", nullptr},
      {"default_reasoning_level", capability.is_object() ? capability.at("default") : Json(nullptr)},
      {"supported_reasoning_levels", level_objects(capability)},
      {"shell_type", "shell_command"},
      {"visibility", "list"},
      {"supported_in_api", true},
      {"priority", priority},
      {"availability_nux", nullptr},
      {"upgrade", nullptr},
      {"base_instructions", codex_base_instructions()},
      {"include_skills_usage_instructions", false},
      {"include_apps_usage_instructions", false},
      {"include_plugin_usage_instructions", false},
      {"supports_reasoning_summary_parameter", false},
      {"supports_reasoning_summaries", false},
      {"supports_parallel_tool_calls", false},
      {"support_verbosity", false},
      {"default_verbosity", nullptr},
      {"apply_patch_tool_type", nullptr},
      {"truncation_policy", Json{{"mode", "bytes"}, {"limit", 10000}}},
      {"context_window", nullptr},
      {"experimental_supported_tools", Json::array()},
      {"input_modalities", Json::array({"text"})},
  };
}

}  // namespace

Json catalog_capability(const std::string& model_id, const Json& payload) {
  const auto reasoning = payload.is_object() ? payload.find("reasoning") : payload.end();
  if (payload.is_object() && reasoning != payload.end() && reasoning->is_object()) {
    const auto sent = reasoning->find(model_id);
    if (sent != reasoning->end()) {
      if (auto capability = reasoning_levels_from_model(*sent)) return std::move(*capability);
    }
  }
  return builtin_reasoning_levels(slug_of(model_id));
}

Json codex_model_catalog_entry(const std::vector<std::string>& models, const Json& payload) {
  Json entries = Json::array();
  for (std::size_t i = 0; i < models.size(); ++i) entries.push_back(entry_for(models[i], i, payload));
  return entries;
}

Json build_model_catalog(const std::vector<std::string>& models, const Json& payload) {
  return Json{{"models", codex_model_catalog_entry(models, payload)}};
}

Result<std::string> model_catalog_text(const Json& catalog) {
  auto text = to_pretty_json(catalog);
  if (!text) return fail(with_message_error_context("invalid_config", text.error()));
  if (text->size() > kMaxConfigBytes) {
    return fail(local_error("invalid_model", "Model catalog exceeds the configuration size limit"));
  }
  return text;
}

}  // namespace tavro::agents::codex
