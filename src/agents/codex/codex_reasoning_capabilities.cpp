#include "agents/codex/codex_reasoning_capabilities.h"

#include <array>
#include <chrono>

#include "agents/search_path.h"
#include "core/ids.h"
#include "core/local_error.h"
#include "core/unicode.h"
#include "platform/command_runner.h"
#include "platform/directories.h"

namespace tavro::agents::codex {
namespace {

using namespace std::chrono_literals;

constexpr std::array<std::string_view, 9> kCanonicalLevels = {"none",  "minimal", "low",   "medium",    "high",
                                                              "xhigh", "max",     "ultra", "persistent"};
// The fixed table's levels are always the first N of these.
constexpr std::array<std::string_view, 7> kTableLevels = {"low", "medium", "high",      "xhigh",
                                                          "max", "ultra",  "persistent"};

struct BuiltinRow {
  std::string_view slug;
  std::size_t level_count;
  std::string_view default_level;
};

constexpr BuiltinRow kBuiltinRows[] = {
    {"gpt-5.2", 4, "medium"},       {"gpt-5.5", 4, "medium"},           {"gpt-5.4", 4, "xhigh"},
    {"gpt-5.4-mini", 4, "medium"},  {"gpt-5.3-codex", 4, "medium"},     {"gpt-6-luna", 5, "medium"},
    {"gpt-5.6-luna", 5, "medium"},  {"codex-auto-review", 5, "medium"}, {"gpt-6-sol", 6, "medium"},
    {"gpt-5.6-terra", 6, "medium"}, {"gpt-6.1-terra", 6, "medium"},     {"gpt-daybreak-red-latest", 6, "medium"},
    {"gpt-5.6-sol", 6, "low"},      {"gpt-6.1-sol", 6, "low"},          {"gpt-6-astra", 6, "low"},
    {"gpt-6.2-sol", 6, "low"},      {"gpt-6.2-astra", 6, "low"},        {"gpt-daybreak-blue-latest", 6, "low"},
    {"gpt-6.3-astra", 7, "low"},
};

constexpr std::size_t kMaxEntries = 4096;
constexpr std::string_view kSlugPrefix = "openai/";
constexpr platform::RunLimits kCatalogRunLimits{5s, 500ms, 4'194'304};

Json capability(Json default_level, Json levels) {
  Json answer = Json::object();
  answer["default"] = std::move(default_level);
  answer["levels"] = std::move(levels);
  return answer;
}

bool names_level(const Json& item, std::string_view level) {
  if (item.is_string()) return item.get_ref<const std::string&>() == level;
  if (item.is_object()) {
    const auto effort = item.find("effort");
    return effort != item.end() && effort->is_string() && effort->get_ref<const std::string&>() == level;
  }
  return false;
}

bool contains_level(const Json& levels, std::string_view level) {
  for (const Json& item : levels) {
    if (item.get_ref<const std::string&>() == level) return true;
  }
  return false;
}

const Json* string_field(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

std::string_view slug_of(std::string_view id) {
  if (id.starts_with(kSlugPrefix)) id.remove_prefix(kSlugPrefix.size());
  return id;
}

const Json* catalog_model(const Json* catalog, std::string_view slug) {
  if (catalog == nullptr || !catalog->is_object()) return nullptr;
  const auto models = catalog->find("models");
  if (models == catalog->end() || !models->is_array()) return nullptr;
  for (const Json& model : *models) {
    if (!model.is_object()) continue;
    const Json* model_slug = string_field(model, "slug");
    if (model_slug != nullptr && model_slug->get_ref<const std::string&>() == slug) return &model;
  }
  return nullptr;
}

Json capability_of_entry(const Json& entry, std::string_view slug, const Json* catalog) {
  if (auto own = reasoning_levels_from_model(entry)) return std::move(*own);
  if (const Json* model = catalog_model(catalog, slug)) {
    if (auto listed = reasoning_levels_from_model(*model)) return std::move(*listed);
  }
  return builtin_reasoning_levels(slug);
}

}  // namespace

Json known_levels_in(const Json& array) {
  Json levels = Json::array();
  if (!array.is_array()) return levels;
  for (const std::string_view level : kCanonicalLevels) {
    for (const Json& item : array) {
      if (names_level(item, level)) {
        levels.push_back(level);
        break;
      }
    }
  }
  return levels;
}

std::optional<Json> reasoning_levels_from_model(const Json& model) {
  if (!model.is_object()) return std::nullopt;
  auto listed = model.find("levels");
  if (listed == model.end()) listed = model.find("supported_reasoning_levels");
  if (listed == model.end() || !listed->is_array()) return std::nullopt;
  Json levels = known_levels_in(*listed);

  const Json* candidate = string_field(model, "default");
  if (candidate == nullptr) candidate = string_field(model, "default_reasoning_level");
  Json default_level;  // null while the list is empty
  if (candidate != nullptr && contains_level(levels, candidate->get_ref<const std::string&>())) {
    default_level = *candidate;
  } else if (contains_level(levels, "medium")) {
    default_level = "medium";
  } else if (!levels.empty()) {
    default_level = levels.front();
  }
  return capability(std::move(default_level), std::move(levels));
}

Json builtin_reasoning_levels(std::string_view slug) {
  for (const BuiltinRow& row : kBuiltinRows) {
    if (row.slug != slug) continue;
    Json levels = Json::array();
    for (std::size_t i = 0; i < row.level_count; ++i) levels.push_back(kTableLevels[i]);
    return capability(row.default_level, std::move(levels));
  }
  return nullptr;
}

std::optional<Json> codex_catalog_models(const AgentEnvironment& environment) {
  const auto codex = find_executable("codex", environment);
  if (!codex) return std::nullopt;
  // A new, empty directory for the one run, removed with whatever the run left in it.
  auto home = platform::TemporaryDirectory::create("tavro-codex-home-");
  if (!home) return std::nullopt;
  platform::ProcessCommand command = command_with_search_path(*codex, environment);
  command.arguments = {"debug", "models", "--bundled"};
  // An empty Codex home of its own and no API keys: the run reads nothing of the
  // user's and cannot reach an account.
  command.environment.set("CODEX_HOME", home->path().string());
  command.environment.remove("OPENAI_API_KEY");
  command.environment.remove("CODEX_API_KEY");
  const auto output = platform::run_command_with_timeout(std::move(command), kCatalogRunLimits);
  if (!output) return std::nullopt;
  auto parsed = parse_json(output->standard_output);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

Result<Json> codex_reasoning_capabilities(const Json& payload, const AgentEnvironment& environment) {
  const Json* entries = nullptr;
  if (payload.is_object()) {
    const auto it = payload.find("entries");
    if (it != payload.end() && it->is_array() && it->size() <= kMaxEntries) entries = &*it;
  }
  if (entries == nullptr) return fail(local_error("invalid_model", "Invalid Codex directory"));

  const std::optional<Json> catalog = codex_catalog_models(environment);
  Json answer = Json::object();
  for (const Json& entry : *entries) {
    const Json* id = entry.is_object() ? string_field(entry, "id") : nullptr;
    if (id == nullptr || unicode::is_blank(id->get_ref<const std::string&>())) {
      return fail(local_error("invalid_input", "id is required"));
    }
    const std::string& id_text = id->get_ref<const std::string&>();
    answer[id_text] = capability_of_entry(entry, slug_of(id_text), catalog ? &*catalog : nullptr);
  }
  return answer;
}

}  // namespace tavro::agents::codex
