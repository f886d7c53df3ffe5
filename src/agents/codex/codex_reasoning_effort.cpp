#include "agents/codex/codex_reasoning_effort.h"

#include "core/local_error.h"

namespace tavro::agents::codex {
namespace {

bool entry_supports(const Json& default_entry, const std::string& effort) {
  const auto levels = default_entry.find("supported_reasoning_levels");
  if (levels == default_entry.end() || !levels->is_array()) return false;
  for (const auto& level : *levels) {
    const auto named = level.find("effort");
    if (named != level.end() && named->is_string() && named->get_ref<const std::string&>() == effort) return true;
  }
  return false;
}

}  // namespace

Result<std::string> validate_reasoning_effort(const Json& chosen, const Json& default_entry) {
  if (!chosen.is_string() || !entry_supports(default_entry, chosen.get_ref<const std::string&>())) {
    return fail(local_error("invalid_model", "Unsupported reasoning effort"));
  }
  return chosen.get<std::string>();
}

std::optional<std::string> supported_current_effort(const std::optional<std::string>& current,
                                                    const Json& default_entry) {
  if (!current || !entry_supports(default_entry, *current)) return std::nullopt;
  return current;
}

std::optional<std::string> model_default_effort(const Json& default_entry) {
  const auto level = default_entry.find("default_reasoning_level");
  if (level == default_entry.end() || !level->is_string()) return std::nullopt;
  return level->get<std::string>();
}

Result<std::optional<std::string>> choose_reasoning_effort(const Json& payload,
                                                           const std::optional<std::string>& current,
                                                           const Json& default_entry) {
  const auto chosen = payload.find("reasoningEffort");
  if (chosen != payload.end()) {
    TAVRO_ASSIGN(std::string effort, validate_reasoning_effort(*chosen, default_entry));
    return std::optional<std::string>(std::move(effort));
  }
  if (auto kept = supported_current_effort(current, default_entry)) return kept;
  return model_default_effort(default_entry);
}

}  // namespace tavro::agents::codex
