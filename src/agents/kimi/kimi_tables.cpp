#include "agents/kimi/kimi_tables.h"

#include <map>

#include "core/unicode.h"

namespace tavro::agents::kimi {
namespace {

bool is_ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string kimi_table_suffix(std::string_view model_id) {
  std::string suffix;
  suffix.reserve(model_id.size());
  for (std::size_t pos = 0; pos < model_id.size();) {
    const auto c = unicode::decode_at(model_id, pos);
    if (!c) ++pos;  // an invalid byte counts as one character
    suffix.push_back(c && is_ascii_alnum(*c) ? static_cast<char>(*c) : '_');
  }
  return suffix;
}

std::string kimi_table_name(std::string_view model_id) {
  return std::string(kKimiProvider) + "_" + kimi_table_suffix(model_id);
}

std::vector<std::string> managed_kimi_models(const toml_edit::Item& models) {
  std::vector<std::string> names;
  for (const auto name : models.keys()) {
    const auto entry = models.get(name);
    if (!entry || !entry->is_table()) continue;
    const auto provider = entry->get("provider");
    if (provider && provider->as_string() == kKimiProvider) names.emplace_back(name);
  }
  return names;
}

std::optional<std::string> kimi_model_provider(const toml_edit::Document& document, std::string_view table) {
  const auto provider = document.find({"models", std::string(table), "provider"});
  if (!provider) return std::nullopt;
  const auto text = provider->as_string();
  if (!text) return std::nullopt;
  return std::string(*text);
}

KimiTablePlan plan_kimi_tables(const std::vector<std::string>& models, const std::vector<ManagedKimiTable>& managed,
                               const std::set<std::string, std::less<>>& user_entries) {
  KimiTablePlan plan;
  // The earlier table of each model; a later table of the same model replaces an
  // earlier one, which then goes like any table that is not put back.
  std::map<std::string, std::string, std::less<>> remembered;
  for (const auto& table : managed) {
    if (table.model) remembered[*table.model] = table.name;
  }

  std::set<std::string, std::less<>> taken;
  std::set<std::string, std::less<>> put_back;
  for (const auto& id : models) {
    const std::string base = kimi_table_name(id);
    KimiTableAssignment assignment{id, base, std::nullopt};
    if (auto earlier = remembered.find(id); earlier != remembered.end()) {
      assignment.earlier = earlier->second;
      assignment.table = earlier->second;
      remembered.erase(earlier);
    }
    for (int counter = 1; taken.contains(assignment.table) || user_entries.contains(assignment.table); ++counter) {
      assignment.table = base + "_" + std::to_string(counter);
    }
    taken.insert(assignment.table);
    if (assignment.earlier) put_back.insert(*assignment.earlier);
    plan.tables.push_back(std::move(assignment));
  }
  for (const auto& table : managed) {
    if (!put_back.contains(table.name)) plan.dropped.push_back(table.name);
  }
  return plan;
}

}  // namespace tavro::agents::kimi
