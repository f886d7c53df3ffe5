/*
 * Builds a State from a TOML text and refuses a text that the editor's own parser and toml++ read
 * differently. parse_state stores the text first, then the syntax parser, toml++ and the tree
 * builder each fill one field from it, and mirrors walks the finished tree beside the toml++
 * table. The first step that fails ends the work, so a caller gets either a complete State or an
 * error. same_toml stands apart from that path: it compares two toml++ trees with each other, by
 * type and value.
 */
#include "formats/toml/toml_state.h"

#include <bit>
#include <cmath>
#include <exception>
#include <utility>

namespace tavro::toml_edit::detail {
namespace {

using syntax::ValueKind;

Result<toml::table, TomlError> parse_with_tomlpp(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    // The description may quote the text; only the position leaves here.
    TomlError position;
    position.line = error.source().begin.line;
    position.column = error.source().begin.column;
    return fail(position);
  } catch (const std::exception&) {
    // toml::parse_error is itself a std::exception, so its handler has to come first or the
    // position would be lost. Other failures, such as running out of memory, have no place in the
    // text and give a default error.
    return fail(TomlError{});
  }
}

// Compares one value that is not a table. Strings, integers and booleans must agree in value,
// while floats, dates and times agree by type alone, because the syntax parser keeps no decoded
// value for them.
bool mirrors_value(const Node& node, const toml::node& other) {
  const syntax::Value& value = *node.value;
  switch (value.kind) {
    case ValueKind::String: {
      const auto* string = other.as_string();
      return string != nullptr && string->get() == value.string;
    }
    case ValueKind::Integer: {
      const auto* integer = other.as_integer();
      return integer != nullptr && value.integer && integer->get() == *value.integer;
    }
    case ValueKind::Float:
      return other.is_floating_point();
    case ValueKind::Boolean: {
      const auto* boolean = other.as_boolean();
      return boolean != nullptr && boolean->get() == value.boolean;
    }
    case ValueKind::DateTime:
      return other.is_date() || other.is_time() || other.is_date_time();
    case ValueKind::Array: {
      const auto* array = other.as_array();
      // Only the lengths are compared here; mirrors then goes through the elements and relies on
      // this check to stay within the toml++ array.
      if (array == nullptr || array->size() != node.children.size()) return false;
      break;
    }
    case ValueKind::InlineTable:
      return false;  // inline tables are table nodes
  }
  return true;
}

// The editor's tree and toml++'s tree hold the same items.
bool mirrors(const Node& node, const toml::node& other) {
  switch (node.kind) {
    case NodeKind::Table: {
      const auto* table = other.as_table();
      // With equal counts and distinct child keys, finding each child in the toml++ table is
      // enough: if both hold two items and both lookups succeed, toml++ has no third key.
      if (table == nullptr || table->is_inline() != (node.table_kind == TableKind::Inline) ||
          table->size() != node.children.size()) {
        return false;
      }
      for (const auto& child : node.children) {
        const toml::node* match = table->get(child->key);
        if (match == nullptr || !mirrors(*child, *match)) return false;
      }
      return true;
    }
    case NodeKind::ArrayOfTables: {
      const auto* array = other.as_array();
      if (array == nullptr || array->size() != node.children.size()) return false;
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (!mirrors(*node.children[i], (*array)[i])) return false;
      }
      return true;
    }
    case NodeKind::Value: {
      if (!mirrors_value(node, other)) return false;
      const auto* array = other.as_array();
      // Scalars have no elements to visit, so the loop matters for arrays, whose lengths
      // mirrors_value has already matched.
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (array == nullptr || !mirrors(*node.children[i], (*array)[i])) return false;
      }
      return true;
    }
  }
  return false;
}

// The bit comparison keeps 0.0 and -0.0 apart, which == would call equal. NaN is handled first
// because it may carry different bits and still has to match.
bool same_float(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

bool same_toml(const toml::node& a, const toml::node& b) {
  // Equal types make the as_...() pointers below non-null for both sides, so they are dereferenced
  // without a test.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case toml::node_type::table: {
      const auto& left = *a.as_table();
      const auto& right = *b.as_table();
      if (left.is_inline() != right.is_inline() || left.size() != right.size()) return false;
      // Lookup is by key, so the order of keys does not count. Sizes were matched above, which
      // makes a search in one direction sufficient.
      for (const auto& [key, value] : left) {
        const toml::node* match = right.get(key.str());
        if (match == nullptr || !same_toml(value, *match)) return false;
      }
      return true;
    }
    case toml::node_type::array: {
      const auto& left = *a.as_array();
      const auto& right = *b.as_array();
      if (left.size() != right.size()) return false;
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (!same_toml(left[i], right[i])) return false;
      }
      return true;
    }
    case toml::node_type::string:
      return a.as_string()->get() == b.as_string()->get();
    case toml::node_type::integer:
      return a.as_integer()->get() == b.as_integer()->get();
    case toml::node_type::floating_point:
      return same_float(a.as_floating_point()->get(), b.as_floating_point()->get());
    case toml::node_type::boolean:
      return a.as_boolean()->get() == b.as_boolean()->get();
    case toml::node_type::date:
      return a.as_date()->get() == b.as_date()->get();
    case toml::node_type::time:
      return a.as_time()->get() == b.as_time()->get();
    case toml::node_type::date_time:
      return a.as_date_time()->get() == b.as_date_time()->get();
    case toml::node_type::none:
      return true;
  }
  return false;
}

Result<std::shared_ptr<const State>, TomlError> parse_state(std::string text) {
  // The State is on the heap before parsing starts and is filled in place, so the text and syntax
  // that later steps read do not move when the pointer is returned.
  auto state = std::make_shared<State>();
  state->text = std::move(text);
  // The editor's parser runs first: it refuses deep nesting before toml++ recurses.
  TAVRO_ASSIGN(state->syntax, syntax::parse_syntax(state->text));
  TAVRO_ASSIGN(state->table, parse_with_tomlpp(state->text));
  TAVRO_ASSIGN(state->tree, build_tree(state->text, state->syntax));
  // A disagreement between the two readings has no single place in the text, so it is reported at
  // offset 0.
  if (!mirrors(*state->tree.root, state->table)) return fail(syntax::error_at(state->text, 0));
  return std::shared_ptr<const State>(std::move(state));
}

}  // namespace tavro::toml_edit::detail
