// The edits of a Document. Each one splices the text, parses the result again
// (the editor's parser and toml++), and compares what toml++ reads with what the
// edit meant, computed on toml++'s reading of the text before the edit.
#include <algorithm>
#include <set>
#include <type_traits>

#include "formats/toml/toml_document.h"
#include "formats/toml/toml_layout.h"
#include "formats/toml/toml_state.h"

namespace tavro::toml_edit {
namespace {

using detail::Lookup;
using detail::Node;
using detail::NodeKind;
using detail::Splice;
using detail::State;
using StatePtr = std::shared_ptr<const State>;

// ---- messages -------------------------------------------------------------

std::string not_a_table(const Path& path, const Node& blocked) {
  const std::string what = blocked.kind == NodeKind::ArrayOfTables ? " is an array of tables" : " is not a table";
  return local_error("invalid_config", "TOML item " + describe_path(path) + what);
}

std::string inline_refused(const Path& path) {
  return local_error("invalid_config", "TOML table " + describe_path(path) + " is an inline table");
}

std::string missing_item(const Path& path) {
  return local_error("invalid_config", "TOML item " + describe_path(path) + " does not exist");
}

std::string not_read_back() {
  return local_error("toml_edit_failed", "The edited TOML does not read back as intended");
}

// `count` must not exceed `path.size()`, since the end iterator is not checked here; a count of 0
// gives the empty path.
Path prefix_of(const Path& path, std::size_t count) { return Path(path.begin(), path.begin() + count); }

// ---- checks ---------------------------------------------------------------

Status check_path(const Path& path) {
  // The edits make this check first, so later code can rely on `path.back()` and on `path.size() -
  // 1` not wrapping around.
  if (path.empty()) return fail(local_error("invalid_config", "TOML path is empty"));
  if (path.size() >= syntax::kMaxDepth) return fail(local_error("invalid_config", "TOML path is nested too deeply"));
  // The formatted key is dropped. The call is made for its failure, which refuses a key that is
  // not valid UTF-8 before the document is searched.
  for (const auto& key : path) TAVRO_TRY(format_key(key));
  return {};
}

// The look-up of `path`, refused when a key on the way holds a value or an array of tables.
Result<Lookup> reachable(const State& state, const Path& path) {
  Lookup found = detail::lookup(*state.tree.root, path);
  // `depth` is the index of the key where the walk stopped, so the message names the item in the
  // way and not the whole path: for `a.b.c` with `a.b = 1`, depth is 1 and the message names
  // `a.b`.
  if (found.blocked != nullptr) return fail(not_a_table(prefix_of(path, found.depth + 1), *found.blocked));
  return found;
}

// Starts at the node itself and climbs through its parents, so a dotted table written inside
// braces counts too. A null node gives false.
bool within_inline(const Node* node) {
  for (; node != nullptr; node = node->parent) {
    if (node->kind == NodeKind::Table && node->table_kind == TableKind::Inline) return true;
  }
  return false;
}

// ---- splicing -------------------------------------------------------------

Result<StatePtr> apply(const State& state, const Splice& splice) {
  // The new text is built beside the old one, so an edit that fails halfway has nothing to undo.
  // The splice's offsets count bytes of `state.text`; a splice worked out on another state does
  // not fit here.
  std::string text = state.text.substr(0, splice.span.begin);
  text += splice.text;
  text.append(state.text, splice.span.end);
  // Edits of several steps pass through here at every step, so their intermediate texts must be
  // valid TOML too.
  auto parsed = detail::parse_state(std::move(text));
  if (!parsed) return fail(with_toml_error_context("toml_edit_failed", parsed.error()));
  return std::move(parsed).value();
}

Result<StatePtr> verified(Result<StatePtr> edited, const toml::table& expected) {
  // A failed edit is handed on unchanged, so its own message reaches the caller instead of the
  // general one.
  if (!edited) return edited;
  if (!detail::same_toml(expected, (*edited)->table)) return fail(not_read_back());
  return edited;
}

Result<std::string> entry_text(const Path& keys, const std::string& value) {
  std::string text;
  for (const auto& key : keys) {
    TAVRO_ASSIGN(auto formatted, format_key(key));
    if (!text.empty()) text += '.';
    text += formatted;
  }
  return text + " = " + value;
}

// `{ b = { c = value } }` for the keys b, c.
Result<std::string> nested_inline(const Path& keys, std::string value) {
  // Wraps from the last key outwards: keys b, c with value 1 give `{ c = 1 }` first and then `{ b
  // = { c = 1 } }`. Without keys the value comes back unchanged, which is what `write_value` needs
  // when just the last key of a path is missing.
  for (std::size_t i = keys.size(); i > 0; --i) {
    TAVRO_ASSIGN(auto entry, entry_text({keys[i - 1]}, value));
    value = "{ " + entry + " }";
  }
  return value;
}

// Keys from the table that holds a dotted table's lines or braces down to it.
Path dotted_keys(const Node& table) {
  Path keys;
  // The climb meets the innermost key first, hence the reversal below. For a top-level `a.b.c =
  // 1`, the table `b` collects b, a and returns a, b.
  for (const Node* node = &table; node != table.dotted_base; node = node->parent) keys.push_back(node->key);
  std::reverse(keys.begin(), keys.end());
  return keys;
}

Result<std::string> header_line(const Path& path) {
  // With an empty value the entry ends in ` = `, so cutting three characters leaves the keys: `a.b
  // = ` becomes `[a.b]`. Headers and entries thus share one way of quoting and joining keys.
  TAVRO_ASSIGN(auto entry, entry_text(path, ""));
  return "[" + entry.substr(0, entry.size() - 3) + "]";
}

// Adds `key = value` to an existing table, in the form that table is written in.
Result<StatePtr> append_entry(const State& state, const Node& table, const std::string& key, const std::string& value) {
  switch (table.table_kind) {
    case TableKind::Root:
    case TableKind::Standard:
    case TableKind::ArrayElement: {
      TAVRO_ASSIGN(auto entry, entry_text({key}, value));
      return apply(state, detail::append_line_to_section(state, table.section, entry));
    }
    case TableKind::Inline: {
      TAVRO_ASSIGN(auto entry, entry_text({key}, value));
      return apply(state, detail::append_to_inline(*table.value, entry));
    }
    case TableKind::Dotted: {
      // TOML does not let a header reopen a table made by dotted keys, so the new line repeats the
      // whole prefix: adding `d` to the table `b` of `a.b.c = 1` writes `a.b.d = value`.
      Path keys = dotted_keys(table);
      const Path prefix = keys;
      keys.push_back(key);
      TAVRO_ASSIGN(auto entry, entry_text(keys, value));
      // When the dotted keys stand inside braces, as in `x = { a.b = 1 }`, the new entry has to go
      // into the same braces, not on a line of its own.
      if (table.dotted_base->table_kind == TableKind::Inline) {
        return apply(state, detail::append_to_inline(*table.dotted_base->value, entry));
      }
      return apply(state, detail::append_line_after_prefix(state, table.section, prefix, entry));
    }
    case TableKind::Implicit: {
      // The table gets a header of its own, just before its first sub-table.
      const Path path = table.path();
      TAVRO_ASSIGN(auto header, header_line(path));
      TAVRO_ASSIGN(auto entry, entry_text({key}, value));
      const auto& sections = state.syntax.sections;
      // Section 0 is the top-level area without a header, so the search starts at 1. With the
      // sections top level, `[x]`, `[a.b]` and the path `a`, it stops at 2.
      std::size_t first = 1;
      while (first + 1 < sections.size() && !(sections[first].path.size() >= path.size() &&
                                              std::equal(path.begin(), path.end(), sections[first].path.begin()))) {
        ++first;
      }
      // The end of the previous section's body lies above the comments that lead into the
      // sub-table's header, so those comments stay attached to that header.
      return apply(state, detail::insert_block(state, detail::body_end(state, first - 1), {header, entry}));
    }
  }
  return fail(not_read_back());
}

// Removes every place that writes the item at `path`, the last one first;
// `keep_header` spares the item's own [header] section.
Result<StatePtr> remove_everywhere(StatePtr state, const Path& path, bool keep_header) {
  // Each step shortens the text, which bounds the loop.
  for (std::size_t guard = state->text.size() + 1; guard > 0; --guard) {
    // Found again in each round, because removing a section that stands before the kept one shifts
    // its index.
    const std::size_t keep = keep_header ? detail::standard_section(*state, path) : syntax::kNoIndex;
    auto splice = detail::last_occurrence(*state, path, keep);
    if (!splice) return state;
    TAVRO_ASSIGN(state, apply(*state, *splice));
  }
  return fail(not_read_back());
}

// Writes the key at every place that names the node.
Result<StatePtr> rename_node(const State& state, const Node& node, std::string_view key) {
  TAVRO_ASSIGN(auto key_text, format_key(key));
  // A sorted copy, because the text is rebuilt from left to right and the node itself is const.
  auto spans = node.name_spans;
  std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
  std::string text;
  std::size_t at = 0;
  for (const auto& span : spans) {
    text.append(state.text, at, span.begin - at);
    text += key_text;
    at = span.end;
  }
  text.append(state.text, at);
  // All names change in one splice. The spans count bytes of the old text, and a half-renamed text
  // could read as two separate tables or fail to parse.
  return apply(state, {{0, state.text.size()}, text});
}

// A key that `table` does not hold.
std::string unused_key(const Node& table) {
  std::string key = "tavro-edit";
  // Tries `tavro-edit`, then `tavro-edit-0`, `tavro-edit-1` and so on until the table has no child
  // of that name.
  for (int n = 0; table.child(key) != nullptr; ++n) key = "tavro-edit-" + std::to_string(n);
  return key;
}

// A table or an array of tables gives way to a value. The value goes in first
// under a spare key, so that a parent made only by this table (dotted keys or
// sub-table headers) lives on; then the table goes and the value takes its key.
Result<StatePtr> replace_table(StatePtr state, const Path& path, const Lookup& found, const std::string& value) {
  const std::string spare = unused_key(*found.table);
  Path spare_path = prefix_of(path, path.size() - 1);
  spare_path.push_back(spare);
  // `found` describes the tree before this step. Afterwards its nodes and spans no longer match
  // the text, so the steps below look things up by path.
  TAVRO_ASSIGN(state, append_entry(*state, *found.table, spare, value));
  TAVRO_ASSIGN(state, remove_everywhere(state, path, false));
  const Node* written = detail::lookup(*state->tree.root, spare_path).node;
  if (written == nullptr) return fail(not_read_back());
  // The rename comes last because the key is free only after the old table is gone; a duplicate
  // key would not parse.
  return rename_node(*state, *written, path.back());
}

// Writes `value` (formatted text) at `path`, as `Document::set` describes.
Result<StatePtr> write_value(StatePtr state, const Path& path, const std::string& value, Replace style) {
  TAVRO_ASSIGN(Lookup found, reachable(*state, path));
  if (found.node != nullptr && found.node->entry != nullptr) {
    const Node& node = *found.node;
    // Touches the value's own bytes only: `port=1 # old` becomes `port=2 # old`.
    if (style == Replace::KeepDecoration) return apply(*state, {node.value->span, value});
    // An entry on its own line is replaced up to the end of the line's text, so `port=1 # old`
    // becomes `port = 2`. An entry inside braces has no line and stops at its value, which spares
    // the entries after it.
    const std::size_t end = node.line != nullptr ? node.line->text_end : node.value->span.end;
    return apply(*state, {{node.entry->key.span.end, end}, " = " + value});
  }
  if (found.node != nullptr) return replace_table(state, path, found, value);
  // `path[depth]` is the first missing key and `rest` holds those after it. For `a.b.c` with only
  // `a` present, depth is 1, `rest` is c, and `b = { c = value }` is added to `a`.
  const Path rest(path.begin() + static_cast<std::ptrdiff_t>(found.depth) + 1, path.end());
  TAVRO_ASSIGN(auto nested, nested_inline(rest, value));
  return append_entry(*state, *found.table, path[found.depth], nested);
}

// ---- what an edit means, on toml++'s tables ---------------------------------

// The table at the first `count` keys of `path`, created where missing.
toml::table* table_at(toml::table& root, const Path& path, std::size_t count, bool create_inline) {
  // Changes `root` when tables are missing, so callers pass a copy of the state's table. Returns
  // null when a key on the way holds something other than a table.
  toml::table* table = &root;
  for (std::size_t i = 0; i < count; ++i) {
    toml::node* child = table->get(path[i]);
    if (child == nullptr) {
      toml::table created;
      created.is_inline(create_inline);
      child = &table->insert_or_assign(path[i], std::move(created)).first->second;
    }
    table = child->as_table();
    if (table == nullptr) return nullptr;
  }
  return table;
}

const toml::node* node_at(const toml::table& root, const Path& path) {
  // The read-only counterpart of `table_at`: it creates nothing and returns null for a missing key
  // or a step through a non-table.
  const toml::node* node = &root;
  for (const auto& key : path) {
    const auto* table = node->as_table();
    node = table == nullptr ? nullptr : table->get(key);
    if (node == nullptr) return nullptr;
  }
  return node;
}

void assign(toml::table& table, const std::string& key, const Scalar& value) {
  // Visiting hands toml++ the string, integer or boolean itself, so the node gets the matching
  // TOML type.
  std::visit([&](const auto& v) { table.insert_or_assign(key, v); }, value);
}

// The value at `path`, with missing tables on the way created inline.
template <class V>
Result<toml::table> expect_value(const State& state, const Path& path, const V& value) {
  toml::table expected = state.table;
  toml::table* parent = table_at(expected, path, path.size() - 1, true);
  if (parent == nullptr) return fail(not_read_back());
  // `edit_set` passes a `Scalar`, which must be unpacked first; `edit_copy` passes a toml++ node,
  // which is inserted as it is.
  if constexpr (std::is_same_v<V, Scalar>) {
    assign(*parent, path.back(), value);
  } else {
    parent->insert_or_assign(path.back(), value);
  }
  return expected;
}

toml::table expect_removed(const State& state, const Path& path) {
  toml::table expected = state.table;
  // Climbs while the removal leaves an empty parent that has no text of its own. For `a.b.c = 1`,
  // removing `a.b.c` drops c, then b, then a. Under a header `[a]` with `b.c = 1`, removing
  // `a.b.c` drops c and b but keeps `a`, whose header remains.
  for (std::size_t depth = path.size(); depth > 0; --depth) {
    toml::table* parent = table_at(expected, path, depth - 1, false);
    if (parent == nullptr) break;
    parent->erase(path[depth - 1]);
    // A table that only dotted keys or sub-tables made goes with its last entry.
    if (depth == 1 || !parent->empty()) break;
    // The table kind comes from the editor's tree of the text before the edit. An inline table
    // stops the climb, matching the `{}` that the splice leaves behind.
    const Node* holder = detail::lookup(*state.tree.root, prefix_of(path, depth - 1)).node;
    if (holder == nullptr || (holder->table_kind != TableKind::Dotted && holder->table_kind != TableKind::Implicit)) {
      break;
    }
  }
  return expected;
}

// ---- the edits -------------------------------------------------------------

Result<StatePtr> edit_set(const StatePtr& state, const Path& path, const Scalar& value, Replace style) {
  TAVRO_TRY(check_path(path));
  TAVRO_ASSIGN(auto text, format_scalar(value));
  // Checked before `expect_value`, which would also stop at a blocked path but report the general
  // read-back error instead of naming the item.
  TAVRO_TRY(reachable(*state, path));
  TAVRO_ASSIGN(auto expected, expect_value(*state, path, value));
  return verified(write_value(state, path, text, style), expected);
}

Result<StatePtr> edit_copy(const StatePtr& state, const Path& from, const Path& to, Replace style) {
  TAVRO_TRY(check_path(from));
  TAVRO_TRY(check_path(to));
  TAVRO_ASSIGN(Lookup source, reachable(*state, from));
  if (source.node == nullptr) return fail(missing_item(from));
  // An item without an entry is a table made by headers or dotted keys, or an array of tables; it
  // has no single piece of text to copy. An inline table has one and can be copied.
  if (source.node->entry == nullptr) {
    return fail(local_error("invalid_config", "TOML item " + describe_path(from) + " is not a value"));
  }
  TAVRO_TRY(reachable(*state, to));
  const toml::node* value = node_at(state->table, from);
  if (value == nullptr) return fail(not_read_back());
  TAVRO_ASSIGN(auto expected, expect_value(*state, to, *value));
  const syntax::Span span = source.node->value->span;
  // Copies the source bytes, so the notation survives: `0x10` is not rewritten as `16`. A comment
  // after the source value lies outside the span and is not copied.
  const std::string text = state->text.substr(span.begin, span.end - span.begin);
  return verified(write_value(state, to, text, style), expected);
}

Result<StatePtr> edit_remove(const StatePtr& state, const Path& path) {
  TAVRO_TRY(check_path(path));
  TAVRO_ASSIGN(Lookup found, reachable(*state, path));
  // Returning the same state makes the later `commit` store the pointer it already has.
  if (found.node == nullptr) return state;
  return verified(remove_everywhere(state, path, false), expect_removed(*state, path));
}

// The table that a new [path] header goes under; refused inside inline tables.
Result<const Node*> header_parent(const Path& path, const Lookup& found) {
  // For a missing item the parent is the deepest table that exists on the path, and the first
  // `depth` keys name it in the refusal.
  const Node* parent = found.node != nullptr ? found.node->parent : found.table;
  if (within_inline(parent)) {
    return fail(inline_refused(prefix_of(path, found.node != nullptr ? path.size() - 1 : found.depth)));
  }
  return parent;
}

Result<StatePtr> edit_ensure_table(const StatePtr& state, const Path& path) {
  TAVRO_TRY(check_path(path));
  TAVRO_ASSIGN(Lookup found, reachable(*state, path));
  if (found.node != nullptr) {
    const Node& node = *found.node;
    if (node.kind == NodeKind::Table && node.table_kind == TableKind::Inline) return fail(inline_refused(path));
    if (node.kind != NodeKind::Table) return fail(not_a_table(path, node));
    return state;
  }
  TAVRO_ASSIGN(const Node* parent, header_parent(path, found));
  TAVRO_ASSIGN(auto header, header_line(path));
  toml::table expected = state->table;
  if (table_at(expected, path, path.size(), false) == nullptr) return fail(not_read_back());
  // The header goes after the parent's last section: with `[a]`, `[a.b]`, `[z]`, a new `[a.c]`
  // lands before `[z]`. Placed inside a section, it would take over the keys below it.
  const std::size_t offset = detail::subtree_end(*state, *parent);
  return verified(apply(*state, detail::insert_block(*state, offset, {header})), expected);
}

Result<toml::table> expect_table(const State& state, const Path& path, const Entries& entries) {
  toml::table expected = state.table;
  toml::table* parent = table_at(expected, path, path.size() - 1, false);
  if (parent == nullptr) return fail(not_read_back());
  toml::table table;
  for (const auto& [key, value] : entries) assign(table, key, value);
  parent->insert_or_assign(path.back(), std::move(table));
  return expected;
}

Result<std::vector<std::string>> table_lines(const Path& path, const Entries& entries) {
  std::vector<std::string> lines;
  TAVRO_ASSIGN(auto header, header_line(path));
  lines.push_back(header);
  std::set<std::string> seen;
  for (const auto& [key, value] : entries) {
    // Refused here because `expect_table` would quietly keep the last of two equal keys, while the
    // text would hold both and fail to parse.
    if (!seen.insert(key).second) {
      return fail(local_error("invalid_config", "TOML key " + describe_path({key}) + " is given twice"));
    }
    TAVRO_ASSIGN(auto text, format_scalar(value));
    TAVRO_ASSIGN(auto entry, entry_text({key}, text));
    lines.push_back(entry);
  }
  return lines;
}

Result<StatePtr> edit_set_table(StatePtr state, const Path& path, const Entries& entries) {
  TAVRO_TRY(check_path(path));
  TAVRO_ASSIGN(auto lines, table_lines(path, entries));
  TAVRO_ASSIGN(Lookup found, reachable(*state, path));
  // Called for its refusal only. It has to come before the removal, which could otherwise change
  // what the path runs through.
  TAVRO_TRY(header_parent(path, found));
  TAVRO_ASSIGN(auto expected, expect_table(*state, path, entries));
  const bool in_place =
      found.node != nullptr && found.node->kind == NodeKind::Table && found.node->table_kind == TableKind::Standard;
  if (found.node != nullptr) {
    // With `in_place` the item's own section stays as a placeholder, while its sub-tables and
    // other places that write it go.
    auto cleared = remove_everywhere(state, path, in_place);
    if (!cleared) return cleared;
    state = std::move(cleared).value();
  }
  if (in_place) {
    // Searched anew, since the removals may have shifted the section indexes.
    const std::size_t section = detail::standard_section(*state, path);
    if (section == syntax::kNoIndex) return fail(not_read_back());
    std::string block;
    for (const auto& line : lines) block += (block.empty() ? "" : state->syntax.newline) + line;
    return verified(apply(*state, {detail::section_content(*state, section), block}), expected);
  }
  // The removal can take a parent along: when `a.b = 1` is the only line for `a`, replacing `a.b`
  // leaves no `a`, and the new header is placed relative to the top-level table.
  TAVRO_ASSIGN(Lookup again, reachable(*state, path));
  const Node* holder = again.table;
  const std::size_t offset = detail::subtree_end(*state, *holder);
  return verified(apply(*state, detail::insert_block(*state, offset, lines)), expected);
}

Result<StatePtr> edit_rename(const StatePtr& state, const Path& path, std::string_view new_key) {
  TAVRO_TRY(check_path(path));
  TAVRO_TRY(format_key(new_key));
  TAVRO_ASSIGN(Lookup found, reachable(*state, path));
  if (found.node == nullptr) return fail(missing_item(path));
  // Must precede the check below, which would find the item itself and report its name as taken.
  if (path.back() == new_key) return state;
  if (found.table->child(new_key) != nullptr) {
    Path taken = prefix_of(path, path.size() - 1);
    taken.emplace_back(new_key);
    return fail(local_error("invalid_config", "TOML item " + describe_path(taken) + " already exists"));
  }
  toml::table expected = state->table;
  toml::table* parent = table_at(expected, path, path.size() - 1, false);
  // Read from the state's table and not from `expected`, so the node is still there after the
  // erase.
  const toml::node* moved = node_at(state->table, path);
  if (parent == nullptr || moved == nullptr) return fail(not_read_back());
  parent->erase(path.back());
  parent->insert_or_assign(new_key, *moved);

  return verified(rename_node(*state, *found.node, new_key), expected);
}

}  // namespace

Status Document::commit(Result<std::shared_ptr<const detail::State>> next) {
  // A failure returns before `state_` is assigned. On success the pointer is replaced and the old
  // state is not modified, so copies of the Document that share it keep their text.
  if (!next) return std::move(next).failure();
  state_ = std::move(next).value();
  return {};
}

Status Document::set(const Path& path, const Scalar& value, Replace style) {
  return commit(edit_set(state_, path, value, style));
}

Status Document::copy_value(const Path& from, const Path& to, Replace style) {
  return commit(edit_copy(state_, from, to, style));
}

Status Document::remove(const Path& path) { return commit(edit_remove(state_, path)); }

Status Document::ensure_table(const Path& path) { return commit(edit_ensure_table(state_, path)); }

Status Document::set_table(const Path& path, const Entries& entries) {
  return commit(edit_set_table(state_, path, entries));
}

Status Document::rename(const Path& path, std::string_view new_key) {
  return commit(edit_rename(state_, path, new_key));
}

}  // namespace tavro::toml_edit
