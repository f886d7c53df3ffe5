// Where text goes in a parsed document: the end of a table's key area, the end
// of a section's body, the spans that remove a line, a section or an inline entry.
// Every offset is a line boundary (or inside braces for inline tables), so a
// splice there leaves all other lines as they were.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "formats/toml/toml_state.h"

namespace tavro::toml_edit::detail {

struct Splice {
  syntax::Span span;
  std::string text;
};

// A splice that adds `key = value` (already formatted) at the end of a section's key area.
Splice append_line_to_section(const State& state, std::size_t section, const std::string& entry);
// ... after the last line of `section` whose key starts with `prefix` (a dotted table).
Splice append_line_after_prefix(const State& state, std::size_t section, const Path& prefix, const std::string& entry);
// ... inside the braces of an inline table.
Splice append_to_inline(const syntax::Value& table, const std::string& entry);

// New lines (a header and its keys) at a line boundary, set apart by blank lines.
Splice insert_block(const State& state, std::size_t offset, const std::vector<std::string>& lines);

// The offset after a section's last line, before the comments that lead into the next header.
std::size_t body_end(const State& state, std::size_t section);
// Where a new sub-table of `table` goes: after the last section of its subtree.
std::size_t subtree_end(const State& state, const Node& table);
// The header and body of a section up to its last non-blank line.
syntax::Span section_content(const State& state, std::size_t section);

// The splice that removes one place where the item at `path` is written, the
// last one in the text; none when no place is left. `keep` names a section
// that stays.
std::optional<Splice> last_occurrence(const State& state, const Path& path, std::size_t keep);

// The section whose [header] is exactly `path`, if any.
std::size_t standard_section(const State& state, const Path& path);

}  // namespace tavro::toml_edit::detail
