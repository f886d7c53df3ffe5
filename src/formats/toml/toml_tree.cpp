/*
 * Builds a tree of nodes from the parsed lines of a TOML document and finds items in it by key
 * path. Sections are taken in order: a header opens or creates its table, then the key-value lines
 * up to the section's end are added to it. The table_kind a node already has decides whether a
 * later header or dotted key may touch it. The first conflict leaves its byte offset in error_ and
 * ends the build. Nodes own their children but point into the Syntax, which therefore has to
 * outlive the tree.
 */
#include "formats/toml/toml_tree.h"

#include <algorithm>
#include <utility>

namespace tavro::toml_edit::detail {
namespace {

using syntax::Entry;
using syntax::KeyPart;
using syntax::Line;
using syntax::Value;
using syntax::ValueKind;

class Builder {
 public:
  Builder(std::string_view text, const syntax::Syntax& syntax) : text_(text), syntax_(syntax) {}

  Result<Tree, TomlError> run() {
    Tree tree;
    tree.root = std::make_unique<Node>();
    tree.root->table_kind = TableKind::Root;
    tree.root->section = 0;
    for (std::size_t s = 0; s < syntax_.sections.size(); ++s) {
      const syntax::Section& section = syntax_.sections[s];
      Node* table = tree.root.get();
      if (s > 0) {
        table = open_header(*tree.root, syntax_.lines[section.header_line].header, s, section.array);
        if (table == nullptr) return fail(syntax::error_at(text_, error_));
      }
      for (std::size_t i = section.first_line; i < section.end_line; ++i) {
        const Line& line = syntax_.lines[i];
        if (line.kind != syntax::LineKind::KeyValue) continue;
        if (!add_entry(*table, line.entry, &line, s)) return fail(syntax::error_at(text_, error_));
      }
    }
    return tree;
  }

 private:
  Node* failed(std::size_t at) {
    error_ = at;
    return nullptr;
  }
  bool refused(std::size_t at) {
    error_ = at;
    return false;
  }

  // Only a Table is indexed by key; elements have an empty key and would collide in by_key.
  // Callers look the key up first, since emplace would keep an older node of the same name. Raw
  // pointers to nodes survive growth of children, because the vector moves the unique_ptrs and not
  // the nodes.
  static Node* add_child(Node& parent, std::unique_ptr<Node> child) {
    child->parent = &parent;
    Node* raw = child.get();
    if (parent.kind == NodeKind::Table) parent.by_key.emplace(raw->key, raw);
    parent.children.push_back(std::move(child));
    return raw;
  }

  static std::unique_ptr<Node> named(NodeKind kind, TableKind table_kind, const KeyPart& part) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->table_kind = table_kind;
    node->key = part.name;
    node->position = part.span.begin;
    return node;
  }

  Node* mutable_child(Node& table, const std::string& name) {
    auto found = table.by_key.find(name);
    return found == table.by_key.end() ? nullptr : found->second;
  }

  // [a.b.c] or [[a.b.c]]: the table that the lines after the header fill.
  Node* open_header(Node& root, const syntax::Key& key, std::size_t section, bool array) {
    Node* table = &root;
    for (std::size_t i = 0; i < key.parts.size(); ++i) {
      const KeyPart& part = key.parts[i];
      const bool last = i + 1 == key.parts.size();
      Node* child = mutable_child(*table, part.name);
      if (last) return close_header(*table, child, part, section, array);
      if (child == nullptr) {
        child = add_child(*table, named(NodeKind::Table, TableKind::Implicit, part));
      } else if (child->kind == NodeKind::ArrayOfTables) {
        // A path through an array of tables means its newest element: after two [[a]] headers,
        // [a.b] lands in the second. The list is not empty here, since close_header adds an
        // element as soon as it makes the array.
        child->name_spans.push_back(part.span);
        table = child->children.back().get();
        continue;
      } else if (child->kind != NodeKind::Table || child->table_kind == TableKind::Inline) {
        // A plain value has no keys to descend into, and an inline table is closed by its braces.
        // Implicit, Standard and Dotted tables may be passed through.
        return failed(part.span.begin);
      }
      child->name_spans.push_back(part.span);
      table = child;
    }
    return failed(key.span.begin);
  }

  // [[a]] adds an element to an existing ArrayOfTables, while [a] may only claim a table that does
  // not exist yet or is still Implicit. So [a.b] followed by [a] works, and a second [a] fails
  // because the first one made the table Standard.
  Node* close_header(Node& parent, Node* existing, const KeyPart& part, std::size_t section, bool array) {
    if (array) {
      if (existing == nullptr) {
        existing = add_child(parent, named(NodeKind::ArrayOfTables, TableKind::Standard, part));
      } else if (existing->kind != NodeKind::ArrayOfTables) {
        return failed(part.span.begin);
      }
      existing->name_spans.push_back(part.span);
      auto element = std::make_unique<Node>();
      element->table_kind = TableKind::ArrayElement;
      element->section = section;
      element->position = part.span.begin;
      return add_child(*existing, std::move(element));
    }
    if (existing == nullptr) {
      existing = add_child(parent, named(NodeKind::Table, TableKind::Standard, part));
    } else if (existing->kind == NodeKind::Table && existing->table_kind == TableKind::Implicit) {
      existing->table_kind = TableKind::Standard;  // a super-table after its sub-table
    } else {
      return failed(part.span.begin);
    }
    existing->section = section;
    existing->name_spans.push_back(part.span);
    return existing;
  }

  // `a.b.c = value` in `table`: on a line of `section`, or inside an inline table.
  bool add_entry(Node& table, const Entry& entry, const Line* line, std::size_t section) {
    Node* current = &table;
    const auto& parts = entry.key.parts;
    // The parts before the last walk or create Dotted tables, and no other kind may be extended:
    // after [a.b], the line b.c = 1 under [a] is refused.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      Node* child = mutable_child(*current, parts[i].name);
      if (child == nullptr) {
        child = add_child(*current, named(NodeKind::Table, TableKind::Dotted, parts[i]));
        child->section = section;
        child->dotted_base = &table;
      } else if (child->kind != NodeKind::Table || child->table_kind != TableKind::Dotted) {
        return refused(parts[i].span.begin);
      }
      child->name_spans.push_back(parts[i].span);
      current = child;
    }
    const KeyPart& last = parts.back();
    if (mutable_child(*current, last.name) != nullptr) return refused(last.span.begin);
    auto node = make_value(entry.value, &last);
    if (node == nullptr) return false;
    node->entry = &entry;
    node->line = line;
    node->name_spans.push_back(last.span);
    add_child(*current, std::move(node));
    return true;
  }

  // A null part means an array element, which keeps an empty key and takes its position from its
  // own span. A null result means that error_ is already set by a key inside an inline table.
  std::unique_ptr<Node> make_value(const Value& value, const KeyPart* part) {
    auto node = std::make_unique<Node>();
    node->kind = NodeKind::Value;
    node->value = &value;
    node->position = value.span.begin;
    if (part != nullptr) {
      node->key = part->name;
      node->position = part->span.begin;
    }
    if (value.kind == ValueKind::InlineTable) {
      node->kind = NodeKind::Table;
      node->table_kind = TableKind::Inline;
      for (const Entry& inner : value.entries) {
        // The same key checks apply as on section lines. The new node is already on the heap, so a
        // dotted_base pointing at it stays right when the unique_ptr moves into the parent.
        if (!add_entry(*node, inner, nullptr, syntax::kNoIndex)) return nullptr;
      }
    } else if (value.kind == ValueKind::Array) {
      for (const Value& element : value.elements) {
        auto child = make_value(element, nullptr);
        if (child == nullptr) return nullptr;
        add_child(*node, std::move(child));
      }
    }
    return node;
  }

  std::string_view text_;
  const syntax::Syntax& syntax_;
  std::size_t error_ = 0;
};

}  // namespace

const Node* Node::child(std::string_view name) const {
  auto found = by_key.find(std::string(name));
  return found == by_key.end() ? nullptr : found->second;
}

// Elements of arrays add no key of their own, so x in the second [[a]] gives the path a, x, just
// as in the first.
Path Node::path() const {
  Path keys;
  for (const Node* node = this; node->parent != nullptr; node = node->parent) {
    if (node->parent->kind == NodeKind::Table) keys.push_back(node->key);
  }
  std::reverse(keys.begin(), keys.end());
  return keys;
}

Result<Tree, TomlError> build_tree(std::string_view text, const syntax::Syntax& syntax) {
  return Builder(text, syntax).run();
}

Lookup lookup(const Node& root, const Path& path) {
  Lookup found;
  const Node* table = &root;
  for (std::size_t i = 0; i < path.size(); ++i) {
    found.table = table;
    found.depth = i;
    const Node* child = table->child(path[i]);
    // For a.b.c where only a exists, the result has table = a and depth = 1, which tells a caller
    // how much of the path is there.
    if (child == nullptr) return found;
    if (i + 1 == path.size()) {
      found.node = child;
      return found;
    }
    // With a = 1, looking up a.b gives blocked = a, table = root and depth = 0. Inline tables are
    // of kind Table and are searched like the others.
    if (child->kind != NodeKind::Table) {
      found.blocked = child;
      return found;
    }
    table = child;
  }
  found.table = table;
  found.depth = path.size();
  found.node = path.empty() ? &root : nullptr;
  return found;
}

}  // namespace tavro::toml_edit::detail
