// Parsing any bytes as TOML and editing what parses never crashes. Every edit
// that succeeds leaves a text that parses again, does what it said, and keeps the
// bytes of every line that is not part of the edited item, in order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "formats/toml/toml_document.h"
#include "formats/toml/toml_state.h"
#include "formats/toml/toml_tree.h"

namespace {

using tavro::Status;
using namespace tavro::toml_edit;
namespace syntax = tavro::toml_edit::syntax;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool under(const std::vector<std::string>& path, const Path& prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (path[i] != prefix[i]) return false;
  }
  return true;
}

// Paths of items in the document, tables first visited first, at most `limit`.
void collect_paths(const detail::Node& node, Path& at, std::vector<Path>& out, std::size_t limit) {
  for (const auto& child : node.children) {
    if (out.size() >= limit) return;
    at.push_back(child->key);
    out.push_back(at);
    if (child->kind == detail::NodeKind::Table) collect_paths(*child, at, out, limit);
    at.pop_back();
  }
}

// The lines that no edit of `target` may touch: entries, headers and comments of
// other items. Each is compared without its line break.
std::vector<std::string_view> unrelated_lines(const Document& doc, const Path& target) {
  const auto& state = *doc.state();
  std::vector<std::string_view> kept;
  for (const auto& section : state.syntax.sections) {
    const bool in_target = !target.empty() && under(section.path, target);
    if (section.header_line != syntax::kNoIndex && !in_target) {
      const auto& header = state.syntax.lines[section.header_line];
      kept.push_back(std::string_view(state.text).substr(header.span.begin, header.text_end - header.span.begin));
    }
    if (in_target) continue;
    for (std::size_t i = section.first_line; i < section.end_line; ++i) {
      const auto& line = state.syntax.lines[i];
      if (line.kind == syntax::LineKind::KeyValue) {
        std::vector<std::string> path = section.path;
        for (const auto& part : line.entry.key.parts) path.push_back(part.name);
        if (under(path, target) || under(target, path)) continue;
      } else if (line.kind != syntax::LineKind::Comment) {
        continue;
      }
      kept.push_back(std::string_view(state.text).substr(line.span.begin, line.text_end - line.span.begin));
    }
  }
  return kept;
}

void check_kept_in_order(const std::vector<std::string_view>& lines, const std::string& text) {
  std::size_t at = 0;
  for (auto line : lines) {
    // A BOM stays first in the text, so an insertion at the top parts it from the first line.
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (line.empty()) continue;
    const auto found = text.find(line, at);
    check(found != std::string::npos);
    at = found + line.size();
  }
}

// The edited text is the old one with one span replaced; returns that span of the old text.
std::pair<std::size_t, std::size_t> changed_span(const std::string& before, const std::string& after) {
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  return {prefix, before.size() - suffix};
}

void check_reparses(const Document& doc) {
  auto again = Document::parse(doc.text());
  check(again.ok());
  check(again->text() == doc.text());
}

void try_set(const Document& doc, const Path& path, Replace style) {
  Document edited = doc;
  const auto before = doc.find(path);
  if (!edited.set(path, std::string("v\"\\\n"), style).ok()) return;
  check_reparses(edited);
  check(edited.find(path) && edited.find(path)->as_string() == "v\"\\\n");
  check_kept_in_order(unrelated_lines(doc, path), edited.text());
  if (before && before->node().entry != nullptr) {
    // Only the item's own entry changed.
    const auto& node = before->node();
    const auto [begin, end] = changed_span(doc.text(), edited.text());
    check(begin >= node.entry->key.span.begin);
    check(end <= (node.line != nullptr ? node.line->text_end : node.value->span.end));
  } else if (!before) {
    const auto [begin, end] = changed_span(doc.text(), edited.text());
    check(begin >= end);  // a pure insertion
  }
  Document twice = edited;
  check(twice.set(path, std::string("v\"\\\n"), style).ok());
  check(twice.text() == edited.text());
}

void try_remove(const Document& doc, const Path& path) {
  Document edited = doc;
  if (!edited.remove(path).ok()) return;
  check_reparses(edited);
  check(!edited.find(path));
  check_kept_in_order(unrelated_lines(doc, path), edited.text());
  Document twice = edited;
  check(twice.remove(path).ok());
  check(twice.text() == edited.text());
}

void try_ensure_table(const Document& doc, const Path& path) {
  Document edited = doc;
  const bool existed = doc.find(path).has_value();
  if (!edited.ensure_table(path).ok()) return;
  check_reparses(edited);
  check(edited.find(path) && edited.find(path)->is_table());
  if (existed) check(edited.text() == doc.text());
  const auto [begin, end] = changed_span(doc.text(), edited.text());
  check(begin >= end);
}

void try_set_table(const Document& doc, const Path& path) {
  const Entries entries = {{"name", std::string("x")}, {"n", std::int64_t{1}}, {"b", true}};
  Document edited = doc;
  if (!edited.set_table(path, entries).ok()) return;
  check_reparses(edited);
  const auto table = edited.find(path);
  check(table && table->table_kind() == TableKind::Standard);
  check(table->keys() == (std::vector<std::string_view>{"name", "n", "b"}));
  check_kept_in_order(unrelated_lines(doc, path), edited.text());
  Document twice = edited;
  check(twice.set_table(path, entries).ok());
  check(twice.text() == edited.text());
}

void try_rename(const Document& doc, const Path& path) {
  Document edited = doc;
  if (!edited.rename(path, "re named").ok()) return;
  check_reparses(edited);
  Path renamed = path;
  renamed.back() = "re named";
  check(edited.find(renamed).has_value());
  if (path.back() != "re named") check(!edited.find(path));
  check_kept_in_order(unrelated_lines(doc, path), edited.text());
}

void try_copy(const Document& doc, const Path& from, const Path& to) {
  Document edited = doc;
  if (!edited.copy_value(from, to).ok()) return;
  check_reparses(edited);
  check_kept_in_order(unrelated_lines(doc, to), edited.text());
}

bool accepted_by_tomlpp(std::string_view text) {
  try {
    (void)toml::parse(text);
    return true;
  } catch (...) {
    return false;
  }
}

std::size_t nesting_marks(std::string_view text) {
  std::size_t marks = 0;
  for (char c : text) marks += c == '.' || c == '[' || c == '{';
  return marks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = Document::parse(text);
  if (!parsed) {
    // The editor reads all that toml++ reads, unless it may nest past the cap
    // (each level takes at least one '.', '[' or '{', and a header gives two).
    if (accepted_by_tomlpp(text) && nesting_marks(text) < 60) __builtin_trap();
    return 0;
  }
  const Document& doc = *parsed;
  check(doc.text() == text);

  std::vector<Path> paths;
  Path at;
  collect_paths(doc.root().node(), at, paths, 6);
  // Keys that are not there yet: at the top, under each table, along a missing path.
  const std::size_t existing = paths.size();
  for (std::size_t i = 0; i < existing; ++i) {
    Path missing = paths[i];
    missing.push_back("new key");
    paths.push_back(missing);
  }
  paths.push_back({"fresh"});
  paths.push_back({"fresh", "inner", "leaf"});

  for (const auto& path : paths) {
    try_set(doc, path, Replace::KeepDecoration);
    try_set(doc, path, Replace::Whole);
    try_remove(doc, path);
    try_ensure_table(doc, path);
    try_set_table(doc, path);
    try_rename(doc, path);
    if (!paths.empty()) try_copy(doc, paths.front(), path);
  }
  return 0;
}
