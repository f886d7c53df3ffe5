// Reading a document and looking items up.
#include "formats/toml/toml_document.h"

#include "formats/toml/toml_state.h"

namespace tavro::toml_edit {

using detail::Node;
using detail::NodeKind;
using syntax::ValueKind;

ItemKind Item::kind() const {
  switch (node_->kind) {
    case NodeKind::Table:
      return ItemKind::Table;
    case NodeKind::ArrayOfTables:
      return ItemKind::ArrayOfTables;
    case NodeKind::Value:
      break;
  }
  switch (node_->value->kind) {
    case ValueKind::String:
      return ItemKind::String;
    case ValueKind::Integer:
      return ItemKind::Integer;
    case ValueKind::Float:
      return ItemKind::Float;
    case ValueKind::Boolean:
      return ItemKind::Boolean;
    case ValueKind::DateTime:
      return ItemKind::DateTime;
    case ValueKind::Array:
      return ItemKind::Array;
    case ValueKind::InlineTable:
      return ItemKind::Table;
  }
  return ItemKind::Table;
}

TableKind Item::table_kind() const { return node_->table_kind; }

std::optional<std::string_view> Item::as_string() const {
  if (kind() != ItemKind::String) return std::nullopt;
  return std::string_view(node_->value->string);
}

std::optional<std::int64_t> Item::as_integer() const {
  if (kind() != ItemKind::Integer) return std::nullopt;
  return node_->value->integer;
}

std::optional<bool> Item::as_boolean() const {
  if (kind() != ItemKind::Boolean) return std::nullopt;
  return node_->value->boolean;
}

std::vector<std::string_view> Item::keys() const {
  std::vector<std::string_view> keys;
  if (node_->kind != NodeKind::Table) return keys;
  keys.reserve(node_->children.size());
  for (const auto& child : node_->children) keys.emplace_back(child->key);
  return keys;
}

std::size_t Item::size() const { return node_->children.size(); }

std::optional<Item> Item::get(std::string_view key) const {
  if (node_->kind != NodeKind::Table) return std::nullopt;
  const Node* child = node_->child(key);
  if (child == nullptr) return std::nullopt;
  return Item(child);
}

std::optional<Item> Item::find(const Path& path) const {
  const auto found = detail::lookup(*node_, path);
  if (found.node == nullptr) return std::nullopt;
  return Item(found.node);
}

Result<Document, TomlError> Document::parse(std::string_view text) {
  TAVRO_ASSIGN(auto state, detail::parse_state(std::string(text)));
  return Document(std::move(state));
}

const std::string& Document::text() const { return state_->text; }

Item Document::root() const { return Item(state_->tree.root.get()); }

std::optional<Item> Document::find(const Path& path) const { return root().find(path); }

}  // namespace tavro::toml_edit
