/*
 * Works out where in the text an edit applies, and returns splices, spans or offsets without
 * changing or parsing anything. Positions come from the line and section lists of one parsed state
 * and are valid for that state's text alone. Insertions are placed by section, by dotted prefix or
 * inside braces; removals come from a search that yields one place per call, so the caller applies
 * it and asks again on the new state. Shared helpers keep a byte order mark first, keep comments
 * with the header below them, and preserve whether the text ends in a line break.
 */
#include "formats/toml/toml_layout.h"

#include <algorithm>

namespace tavro::toml_edit::detail {
namespace {

using syntax::Line;
using syntax::LineKind;
using syntax::Span;

std::size_t bom_length(const State& state) { return state.text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

const std::string& newline(const State& state) { return state.syntax.newline; }

bool has_prefix(const std::vector<std::string>& path, const Path& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The index of the line that holds the byte at `offset` (offset < text size).
std::size_t line_at(const State& state, std::size_t offset) {
  const auto& lines = state.syntax.lines;
  // Finds the first line that starts after the offset and steps back one: with lines starting at
  // 0, 5 and 9, offset 7 gives index 1.
  auto after = std::upper_bound(lines.begin(), lines.end(), offset,
                                [](std::size_t at, const Line& line) { return at < line.span.begin; });
  return static_cast<std::size_t>(after - lines.begin()) - 1;
}

bool blank_before(const State& state, std::size_t offset) {
  // The start of the text counts as blank, so a block inserted there gets no empty line above it.
  if (offset <= bom_length(state)) return true;
  return state.syntax.lines[line_at(state, offset - 1)].kind == LineKind::Blank;
}

bool blank_after(const State& state, std::size_t offset) {
  if (offset >= state.text.size()) return true;
  return state.syntax.lines[line_at(state, offset)].kind == LineKind::Blank;
}

bool ends_without_newline(const State& state) {
  return state.text.size() > bom_length(state) && state.text.back() != '\n';
}

std::string indentation(const State& state, const Line& line) {
  std::size_t end = line.span.begin;
  while (end < state.text.size() && (state.text[end] == ' ' || state.text[end] == '\t')) ++end;
  return state.text.substr(line.span.begin, end - line.span.begin);
}

std::size_t last_key_value(const State& state, const syntax::Section& section) {
  // `i` is one past the line looked at, so the unsigned counter never has to go below zero.
  for (std::size_t i = section.end_line; i > section.first_line; --i) {
    if (state.syntax.lines[i - 1].kind == LineKind::KeyValue) return i - 1;
  }
  return syntax::kNoIndex;
}

// The first line of the comment block right above a header, not before `floor`.
std::size_t leading_comments(const State& state, std::size_t header_line, std::size_t floor) {
  std::size_t first = header_line;
  while (first > floor && state.syntax.lines[first - 1].kind == LineKind::Comment) --first;
  return first;
}

// A line at `offset`: after the previous line's break, or after a new break at
// the end of a text without a final one.
Splice line_at_offset(const State& state, std::size_t offset, const std::string& content, bool blank_line_after) {
  offset = std::max(offset, bom_length(state));
  // The missing final break stays missing: `a = 1` becomes `a = 1`, a break, `b = 2`, with nothing
  // after it. The blank line asked for is not needed at the end.
  if (offset == state.text.size() && ends_without_newline(state)) {
    return {{offset, offset}, newline(state) + content};
  }
  std::string text = content + newline(state);
  if (blank_line_after) text += newline(state);
  return {{offset, offset}, text};
}

// A removed span at the end of a text without a final line break takes the
// previous line break instead of leaving one behind.
Span without_trailing_break(const State& state, Span span) {
  const std::string& text = state.text;
  span.begin = std::max(span.begin, bom_length(state));
  // Example: in `a = 1`, a break, `b = 2`, removing the second line covers bytes 6 to 11. The
  // start moves to 5, or over both bytes of a CRLF, and `a = 1` is left without a dangling break.
  if (span.end != text.size() || text.empty() || text.back() == '\n' || span.begin <= bom_length(state)) return span;
  if (text[span.begin - 1] == '\n') {
    --span.begin;
    if (span.begin > bom_length(state) && text[span.begin - 1] == '\r') --span.begin;
  }
  return span;
}

Splice remove_inline_entry(const syntax::Value& table, std::size_t index) {
  const auto& entries = table.entries;
  if (entries.size() == 1) return {table.span, "{}"};
  // One comma has to go with the entry. A later entry takes the comma before it, so `{ a = 1, b =
  // 2 }` without b is `{ a = 1 }`; the first entry takes the one after it, leaving `{ b = 2 }`.
  if (index > 0) return {{entries[index - 1].value.span.end, entries[index].value.span.end}, ""};
  return {{entries[0].key.span.begin, entries[1].key.span.begin}, ""};
}

// Finds the last place that writes the item at `path`.
class OccurrenceFinder {
 public:
  OccurrenceFinder(const State& state, const Path& path) : state_(state), path_(path) {}

  std::optional<Splice> run(std::size_t keep) {
    const auto& sections = state_.syntax.sections;
    for (std::size_t s = 1; s < sections.size(); ++s) {
      if (s != keep && has_prefix(sections[s].path, path_)) consider(remove_section(s));
    }
    for (std::size_t s = 0; s < sections.size(); ++s) {
      // Lines in these sections go with their section. In the kept section they stay, since the
      // caller overwrites its content as a whole.
      if (has_prefix(sections[s].path, path_)) continue;
      for (std::size_t i = sections[s].first_line; i < sections[s].end_line; ++i) {
        const Line& line = state_.syntax.lines[i];
        if (line.kind == LineKind::KeyValue) visit(line.entry, sections[s].path, &line, nullptr, 0);
      }
    }
    return best_;
  }

 private:
  Splice remove_section(std::size_t s) const {
    const auto& lines = state_.syntax.lines;
    // Starts at the header itself, so comments above it remain in the text.
    std::size_t first = state_.syntax.sections[s].header_line;
    const std::size_t end = body_end(state_, s);
    // The last table of a file takes the blank lines that set it apart with it.
    if (end == state_.text.size()) {
      while (first > 0 && lines[first - 1].kind == LineKind::Blank) --first;
    }
    return {without_trailing_break(state_, {lines[first].span.begin, end}), ""};
  }

  void visit(const syntax::Entry& entry, std::vector<std::string> path, const Line* line,
             const syntax::Value* container, std::size_t index) {
    for (const auto& part : entry.key.parts) path.push_back(part.name);
    // A longer path matches too: removing `a` takes the line `a.b = 1`. The opposite case, a path
    // that is still too short, is followed below into inline tables.
    if (has_prefix(path, path_)) {
      consider(line != nullptr ? Splice{without_trailing_break(state_, line->span), ""}
                               : remove_inline_entry(*container, index));
      return;
    }
    if (entry.value.kind != syntax::ValueKind::InlineTable || !has_prefix(path_, path)) return;
    for (std::size_t i = 0; i < entry.value.entries.size(); ++i) {
      visit(entry.value.entries[i], path, nullptr, &entry.value, i);
    }
  }

  void consider(Splice splice) {
    // The place furthest back in the text wins, whichever loop found it.
    if (!best_ || splice.span.begin > best_->span.begin) best_ = std::move(splice);
  }

  const State& state_;
  const Path& path_;
  std::optional<Splice> best_;
};

}  // namespace

Splice append_line_to_section(const State& state, std::size_t section_index, const std::string& entry) {
  const auto& syntax = state.syntax;
  const syntax::Section& section = syntax.sections[section_index];
  const std::size_t last = last_key_value(state, section);
  if (last != syntax::kNoIndex) {
    const Line& line = syntax.lines[last];
    // The new line copies the indentation of the last key line, so an indented section stays even.
    return line_at_offset(state, line.span.end, indentation(state, line) + entry, false);
  }
  if (section_index > 0) return line_at_offset(state, syntax.lines[section.header_line].span.end, entry, false);
  if (syntax.sections.size() == 1) return line_at_offset(state, state.text.size(), entry, false);
  // Top-level keys go before the first header and the comments that lead into it.
  const std::size_t first = leading_comments(state, syntax.sections[1].header_line, 0);
  return line_at_offset(state, syntax.lines[first].span.begin, entry, true);
}

Splice append_line_after_prefix(const State& state, std::size_t section_index, const Path& prefix,
                                const std::string& entry) {
  const syntax::Section& section = state.syntax.sections[section_index];
  // Searches backwards, so the entry joins the last line with the same dotted prefix; prefix `a.b`
  // matches `a.b.c = 1` but not `a.x = 1`.
  for (std::size_t i = section.end_line; i > section.first_line; --i) {
    const Line& line = state.syntax.lines[i - 1];
    if (line.kind != LineKind::KeyValue || line.entry.key.parts.size() < prefix.size()) continue;
    bool match = true;
    for (std::size_t p = 0; p < prefix.size() && match; ++p) match = line.entry.key.parts[p].name == prefix[p];
    if (match) return line_at_offset(state, line.span.end, indentation(state, line) + entry, false);
  }
  return append_line_to_section(state, section_index, entry);
}

Splice append_to_inline(const syntax::Value& table, const std::string& entry) {
  if (table.entries.empty()) return {table.span, "{ " + entry + " }"};
  const std::size_t end = table.entries.back().value.span.end;
  // Inserting right after the last value leaves the blanks before the closing brace alone: `{ a =
  // 1 }` becomes `{ a = 1, b = 2 }`.
  return {{end, end}, ", " + entry};
}

Splice insert_block(const State& state, std::size_t offset, const std::vector<std::string>& lines) {
  const std::string& nl = newline(state);
  offset = std::max(offset, bom_length(state));
  std::string block;
  for (const auto& line : lines) {
    if (!block.empty()) block += nl;
    block += line;
  }
  // The first break ends the unfinished last line and the second makes the blank line above the
  // block.
  if (offset == state.text.size() && ends_without_newline(state)) return {{offset, offset}, nl + nl + block};
  std::string text = blank_before(state, offset) ? "" : nl;
  text += block + nl;
  if (!blank_after(state, offset)) text += nl;
  return {{offset, offset}, text};
}

std::size_t body_end(const State& state, std::size_t section_index) {
  const auto& syntax = state.syntax;
  if (section_index + 1 >= syntax.sections.size()) return state.text.size();
  const syntax::Section& section = syntax.sections[section_index];
  const std::size_t last = last_key_value(state, section);
  // The floor stops the comment search at the section's last key. In `[a]`, `x = 1`, `# note`,
  // `[b]`, the body of `a` ends before `# note`.
  const std::size_t floor = last == syntax::kNoIndex ? section.first_line : last + 1;
  const std::size_t first = leading_comments(state, syntax.sections[section_index + 1].header_line, floor);
  return syntax.lines[first].span.begin;
}

std::size_t subtree_end(const State& state, const Node& table) {
  if (table.table_kind == TableKind::Root) return state.text.size();
  const Path path = table.path();
  // A dotted table has no header to find, so the search starts from the section that holds its
  // lines.
  std::size_t last = table.table_kind == TableKind::Dotted ? table.section : syntax::kNoIndex;
  const auto& sections = state.syntax.sections;
  for (std::size_t s = 1; s < sections.size(); ++s) {
    // Sections of one table may be scattered through the file, so the highest index counts, not
    // the end of the first run.
    if (has_prefix(sections[s].path, path)) last = last == syntax::kNoIndex ? s : std::max(last, s);
  }
  return last == syntax::kNoIndex ? state.text.size() : body_end(state, last);
}

Span section_content(const State& state, std::size_t section_index) {
  const auto& lines = state.syntax.lines;
  const std::size_t header = state.syntax.sections[section_index].header_line;
  const std::size_t end = body_end(state, section_index);
  std::size_t last = header;
  for (std::size_t i = header + 1; i < lines.size() && lines[i].span.begin < end; ++i) {
    // Trailing blank lines are left out and so survive when the section is overwritten; comments
    // within the body are included and get replaced.
    if (lines[i].kind != LineKind::Blank) last = i;
  }
  return {std::max(lines[header].span.begin, bom_length(state)), lines[last].text_end};
}

std::optional<Splice> last_occurrence(const State& state, const Path& path, std::size_t keep) {
  return OccurrenceFinder(state, path).run(keep);
}

std::size_t standard_section(const State& state, const Path& path) {
  const auto& sections = state.syntax.sections;
  for (std::size_t s = 1; s < sections.size(); ++s) {
    // `[[name]]` sections are skipped, as their path does not identify a single table.
    if (!sections[s].array && sections[s].path == path) return s;
  }
  return syntax::kNoIndex;
}

}  // namespace tavro::toml_edit::detail
