/*
 * Examines patch text line by line without parsing it as YAML, and gives back byte offsets, kept
 * lines or a yes or no. One line walker feeds the scan for items and document end, the search for
 * the last content line, the comment filter and the tag check. Offsets count from the start of the
 * whole text, even when a walk begins in the middle.
 */
#include "agents/dsh/dsh_patch_lines.h"

#include <optional>

#include "core/unicode.h"

namespace tavro::agents::dsh {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Calls `visit(start, line)` for every line, the line with its line feed.
template <class Visit>
void for_each_line(std::string_view text, std::size_t from, std::size_t limit, Visit&& visit) {
  std::size_t start = from;
  while (start < limit) {
    const std::size_t feed = text.find('\n', start);
    // The limit cuts a line short: for "ab\ncd\n" with limit 4 the visits get "ab\n" and then "c".
    const std::size_t end = feed == std::string_view::npos || feed >= limit ? limit : feed + 1;
    visit(start, text.substr(start, end - start));
    start = end;
  }
}

bool is_item_start(std::string_view line) {
  const std::string_view rest = skip_byte_order_marks(line);
  // The dash must be in the first column, so indented items are passed over; `---` and `-x` fail
  // both tests.
  if (rest.starts_with("- ")) return true;
  return rest.starts_with('-') && unicode::trim(rest) == "-";
}

bool is_document_end(std::string_view line) {
  const std::string_view rest = skip_byte_order_marks(line);
  // `...` and `... # end` count, `....` and `... text` do not.
  if (rest.starts_with('.') && unicode::trim(rest) == "...") return true;
  return rest.size() > 4 && rest.starts_with("... #");
}

bool is_comment_or_blank(std::string_view line) {
  const std::string_view rest = unicode::trim(skip_byte_order_marks(line));
  return rest.empty() || rest.starts_with('#');
}

bool is_tag_word(std::string_view word) {
  if (word == "<<:") return true;
  // `front` needs a non-empty word, which for_each_word ensures by skipping empty stretches.
  const char first = word.front();
  return first == '!' || first == '&' || first == '*';
}

// Splits at White_Space characters; bytes that are not valid UTF-8 belong to words.
template <class Visit>
void for_each_word(std::string_view line, Visit&& visit) {
  std::size_t word_start = 0;
  std::size_t pos = 0;
  while (pos < line.size()) {
    // Decoding moves `pos` past the character, so its start is kept here as the end of the word
    // before it.
    const std::size_t at = pos;
    const auto code_point = unicode::decode_at(line, pos);
    if (!code_point) {
      ++pos;
      continue;
    }
    if (unicode::is_white_space(*code_point)) {
      if (at > word_start) visit(line.substr(word_start, at - word_start));
      word_start = pos;
    }
  }
  if (line.size() > word_start) visit(line.substr(word_start));
}

bool line_uses_tags(std::string_view line) {
  if (unicode::trim(line).starts_with('#')) return false;
  // These catch marks that do not begin a word, as in `key:&a x`. Quotes are not considered, so
  // "hi!!" as a quoted value is refused too.
  if (line.find("!!") != std::string_view::npos || line.find(":&") != std::string_view::npos ||
      line.find(":*") != std::string_view::npos) {
    return true;
  }
  bool refused = false;
  for_each_word(line, [&](std::string_view word) { refused = refused || is_tag_word(word); });
  return refused;
}

}  // namespace

std::string_view skip_byte_order_marks(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

PatchLineScan scan_patch_lines(std::string_view text) {
  PatchLineScan scan;
  scan.document_end = text.size();
  std::optional<std::size_t> last_end_line;
  for_each_line(text, 0, text.size(), [&](std::size_t start, std::string_view line) {
    if (is_item_start(line)) scan.item_starts.push_back(start);
    // Each marker replaces the one before, so the last one counts.
    if (is_document_end(line)) last_end_line = start;
  });
  if (last_end_line) scan.document_end = *last_end_line;
  return scan;
}

std::size_t end_of_last_content_line(std::string_view text, std::size_t from, std::size_t limit) {
  std::size_t end = from;
  for_each_line(text, from, limit, [&](std::size_t start, std::string_view line) {
    // Only a `#` in the first column is skipped, so an indented comment counts as content: "- a\n
    // # x\n\n# y\n" from 0 gives 10, the end of the second line. With no content at all the answer
    // is `from`.
    if (!unicode::is_blank(line) && !line.starts_with('#')) end = start + line.size();
  });
  return end;
}

std::string keep_comment_lines(std::string_view text) {
  std::string kept;
  for_each_line(text, 0, text.size(), [&](std::size_t, std::string_view line) {
    // Kept lines retain their line feeds; a comment behind content is dropped with its line.
    if (is_comment_or_blank(line)) kept.append(line);
  });
  return kept;
}

// True means the text is to be refused; turning that into an error is left to the caller.
bool reject_yaml_tags(std::string_view text) {
  bool refused = false;
  for_each_line(text, 0, text.size(), [&](std::size_t, std::string_view line) {
    if (line.ends_with('\n')) {
      line.remove_suffix(1);
      if (line.ends_with('\r')) line.remove_suffix(1);
    }
    refused = refused || line_uses_tags(line);
  });
  return refused;
}

// A `#` inside a quoted string counts too, so only false is conclusive: there is no comment.
bool contains_hash_mark(std::string_view text) { return text.find('#') != std::string_view::npos; }

}  // namespace tavro::agents::dsh
