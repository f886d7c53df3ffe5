#include "agents/kimi/kimi_configurator.h"

#include <algorithm>
#include <utility>

#include "agents/kimi/kimi_tables.h"
#include "core/json.h"
#include "core/local_error.h"
#include "core/unicode.h"
#include "engine/config_read.h"

namespace tavro::agents::kimi {
namespace {

using toml_edit::Document;
using toml_edit::Path;
using toml_edit::Replace;

constexpr const char* kConfigFile = "config.toml";
constexpr std::int64_t kDefaultContextSize = 200000;

// The offset of the first byte that does not start a valid UTF-8 sequence.
std::size_t first_invalid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size() && unicode::decode_at(bytes, pos)) {
  }
  return pos;
}

// Errors name a position only: the file holds keys.
Result<Document> parse_config(const std::optional<std::string>& current) {
  const std::string_view text = current ? std::string_view(*current) : std::string_view();
  if (!unicode::is_valid_utf8(text)) {
    std::size_t line = 0;
    std::size_t column = 0;
    line_column_of(text, first_invalid_utf8(text), line, column);
    return fail(local_error("invalid_config", "TOML text is not valid UTF-8 at line " + std::to_string(line) +
                                                  " column " + std::to_string(column)));
  }
  auto document = Document::parse(text);
  if (!document) return fail(with_toml_error_context("invalid_config", document.error()));
  return std::move(document).value();
}

// The places the program writes into must be tables (or missing, then they are
// created); anything else is refused before the document is touched.
Status check_table_or_missing(const Document& document, const Path& path) {
  const auto item = document.find(path);
  if (!item || item->is_table()) return {};
  return fail(local_error("invalid_config", "Kimi config item " + toml_edit::describe_path(path) + " must be a table"));
}

Status check_shape(const Document& document) {
  for (const Path& path : {Path{"providers"}, Path{"providers", std::string(kKimiProvider)}, Path{"models"}}) {
    TAVRO_TRY(check_table_or_missing(document, path));
  }
  return {};
}

Status set_provider(Document& document, const std::string& base_url, const std::string& api_key) {
  const std::string provider(kKimiProvider);
  TAVRO_TRY(document.set({"providers", provider, "type"}, std::string("openai_responses"), Replace::Whole));
  TAVRO_TRY(document.set({"providers", provider, "base_url"}, base_url, Replace::Whole));
  return document.set({"providers", provider, "api_key"}, api_key, Replace::Whole);
}

// The earlier managed tables and the names of the user's own entries.
void read_models(const Document& document, std::vector<ManagedKimiTable>& managed,
                 std::set<std::string, std::less<>>& user_entries) {
  const auto models = document.find({"models"});
  if (!models) return;
  const std::vector<std::string> names = managed_kimi_models(*models);
  for (const auto key : models->keys()) {
    if (std::find(names.begin(), names.end(), key) == names.end()) user_entries.emplace(key);
  }
  for (const auto& name : names) {
    const auto model = models->get(name)->get("model");
    const auto id = model ? model->as_string() : std::nullopt;
    managed.push_back({name, id ? std::optional<std::string>(*id) : std::nullopt});
  }
}

// Earlier tables move to their new names, keeping their bodies and places. A
// table moves only when an earlier selected model took its name, so the name it
// moves to can only be held by a table of a later model: moving the tables of
// later models first frees every name before it is needed.
Status move_earlier_tables(Document& document, const std::vector<KimiTableAssignment>& tables) {
  for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
    if (table->earlier && *table->earlier != table->table) {
      TAVRO_TRY(document.rename({"models", *table->earlier}, table->table));
    }
  }
  return {};
}

Status set_model_table(Document& document, const KimiTableAssignment& table) {
  TAVRO_TRY(document.set({"models", table.table, "provider"}, std::string(kKimiProvider), Replace::Whole));
  TAVRO_TRY(document.set({"models", table.table, "model"}, table.model_id, Replace::Whole));
  if (document.find({"models", table.table, "max_context_size"})) return {};
  return document.set({"models", table.table, "max_context_size"}, kDefaultContextSize, Replace::Whole);
}

Status connect_config(Document& document, const ConnectionRequest& request, const std::string& gateway_origin) {
  TAVRO_TRY(check_shape(document));
  TAVRO_TRY(set_provider(document, gateway_origin + "/v1", request.api_key));

  std::vector<ManagedKimiTable> managed;
  std::set<std::string, std::less<>> user_entries;
  read_models(document, managed, user_entries);
  const KimiTablePlan plan = plan_kimi_tables(request.models, managed, user_entries);
  for (const auto& name : plan.dropped) TAVRO_TRY(document.remove({"models", name}));
  // Renames first, so that no new table takes a name an earlier one still holds.
  TAVRO_TRY(move_earlier_tables(document, plan.tables));
  for (const auto& table : plan.tables) {
    if (table.model_id == request.default_model) {
      TAVRO_TRY(document.set({"default_model"}, table.table, Replace::Whole));
    }
    TAVRO_TRY(set_model_table(document, table));
  }
  return {};
}

}  // namespace

Status configure_kimi(const ConnectionRequest& request, PreviewRecord& record) {
  const std::filesystem::path path = request.home / kConfigFile;
  TAVRO_ASSIGN(const std::optional<std::string> current, read_config_file(path));
  TAVRO_ASSIGN(Document document, parse_config(current));
  TAVRO_TRY(connect_config(document, request, std::string(request.gateway_origin)));
  record.warnings.emplace_back(
      "Kimi config uses the official kimi-cli 1.52 schema; model capability fields are preserved and not guessed");
  record_file_change(record.changes, path, current, document.text());
  return {};
}

}  // namespace tavro::agents::kimi
