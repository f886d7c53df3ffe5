// One parsed text: its syntax, its tree of nodes over that syntax, and what
// toml++ reads from it. A state never changes; an edit makes a new one.
#pragma once

#include <memory>
#include <string>

#include <toml++/toml.h>

#include "formats/toml/toml_syntax.h"
#include "formats/toml/toml_tree.h"

namespace tavro::toml_edit::detail {

struct State {
  std::string text;
  syntax::Syntax syntax;
  Tree tree;
  toml::table table;
};

// Parses the text with the editor's own parser and with toml++ and requires both
// to read the same tables, keys and values.
Result<std::shared_ptr<const State>, TomlError> parse_state(std::string text);

// Deep equality of what toml++ read: value types and values, table keys,
// inline-ness of tables, array lengths. NaN equals NaN.
bool same_toml(const toml::node& a, const toml::node& b);

}  // namespace tavro::toml_edit::detail
