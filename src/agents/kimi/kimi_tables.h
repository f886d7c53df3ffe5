// The model tables of Kimi Code's `config.toml` that the program owns: how a
// model id names its table, which tables are the program's, and which name each
// selected model gets when earlier tables, the user's own tables and the other
// selected models are taken into account.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/toml/toml_document.h"

namespace tavro::agents::kimi {

// The provider name of the program's own entries.
inline constexpr std::string_view kKimiProvider = "tavro";

// The id with every character that is not an ASCII letter or digit replaced by
// one "_" (whatever its length in bytes); nothing trimmed or collapsed.
std::string kimi_table_suffix(std::string_view model_id);
// "tavro_" followed by the suffix: the base name of the id's table.
std::string kimi_table_name(std::string_view model_id);

// The names of the entries of `models` that are tables whose `provider` is the
// string "tavro", in table order.
std::vector<std::string> managed_kimi_models(const toml_edit::Item& models);

// The string `provider` of the entry `models.<table>`, or none.
std::optional<std::string> kimi_model_provider(const toml_edit::Document& document, std::string_view table);

// An earlier managed table as the document holds it.
struct ManagedKimiTable {
  std::string name;
  std::optional<std::string> model;  // its `model` when that is a string
};

// Where one selected model goes.
struct KimiTableAssignment {
  std::string model_id;
  std::string table;                   // its table's name after the change
  std::optional<std::string> earlier;  // the earlier managed table that becomes it
};

struct KimiTablePlan {
  std::vector<KimiTableAssignment> tables;  // in selection order, the default first
  std::vector<std::string> dropped;         // earlier managed tables that go, in table order
};

// Each selected id takes the name of the last earlier managed table of its model,
// else its base name; a name that an earlier id took, or that an entry of the
// user's holds, becomes the base name with "_1", "_2", ... until it is free.
KimiTablePlan plan_kimi_tables(const std::vector<std::string>& models, const std::vector<ManagedKimiTable>& managed,
                               const std::set<std::string, std::less<>>& user_entries);

}  // namespace tavro::agents::kimi
