// The tables and values that the lines of a document make, each node pointing
// back at the syntax that made it (its entry, header section, every key part
// that names it).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/toml/toml_document.h"
#include "formats/toml/toml_syntax.h"

namespace tavro::toml_edit::detail {

enum class NodeKind { Value, Table, ArrayOfTables };

struct Node {
  NodeKind kind = NodeKind::Table;
  TableKind table_kind = TableKind::Standard;  // tables only
  std::string key;                             // empty for the root and for elements
  const Node* parent = nullptr;
  // Table entries in document order, array elements, or array-of-tables elements.
  std::vector<std::unique_ptr<Node>> children;
  std::unordered_map<std::string, Node*> by_key;
  const syntax::Value* value = nullptr;  // values and inline tables
  const syntax::Entry* entry = nullptr;  // the entry that sets a value or an inline table
  const syntax::Line* line = nullptr;    // that entry's line, unless it sits in an inline table
  // Root: 0. Standard and ArrayElement: the section of its header. Dotted on
  // lines: the section that holds its keys.
  std::size_t section = syntax::kNoIndex;
  const Node* dotted_base = nullptr;     // Dotted: the table whose lines or braces hold its keys
  std::vector<syntax::Span> name_spans;  // every key part that names this node
  std::size_t position = 0;              // where it is first named

  const Node* child(std::string_view name) const;
  Path path() const;
};

struct Tree {
  std::unique_ptr<Node> root;
};

Result<Tree, TomlError> build_tree(std::string_view text, const syntax::Syntax& syntax);

// The node at `path`, or the reason there is none: a key on the way holds a
// value or an array of tables (`blocked`), or is simply missing.
struct Lookup {
  const Node* node = nullptr;   // the item, when found
  const Node* table = nullptr;  // the deepest table reached on the way
  std::size_t depth = 0;        // how many keys of the path `table` covers
  const Node* blocked = nullptr;
};
Lookup lookup(const Node& root, const Path& path);

}  // namespace tavro::toml_edit::detail
