// The text-only view of a patch that the splice works on. A patch is cut into
// lines after every line feed (each line keeps its line feed; the last may lack
// one); offsets are byte offsets into the text. For the line tests, U+FEFF
// characters at the start of a line are skipped, but offsets still point at the
// start of the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::agents::dsh {

// The text after its leading U+FEFF characters.
std::string_view skip_byte_order_marks(std::string_view text);

struct PatchLineScan {
  // Start offset of every line that begins a top-level block sequence item: a
  // hyphen in the first column followed by a space, or a hyphen alone.
  std::vector<std::size_t> item_starts;
  // Start of the last document end line ("..." or "... #comment"), or the length
  // of the text when there is none.
  std::size_t document_end = 0;
};

PatchLineScan scan_patch_lines(std::string_view text);

// The end (after its line feed) of the last line in [from, limit) that is not
// blank and does not begin with a number sign; `from` when there is none. `from`
// is the start of a line.
std::size_t end_of_last_content_line(std::string_view text, std::size_t from, std::size_t limit);

// The comment lines and blank lines of the text, each whole, in order.
std::string keep_comment_lines(std::string_view text);

// True when a line outside comments uses a YAML tag, anchor, alias or merge key:
// a word "<<:", a word beginning with ! & or *, or "!!", ":&" or ":*" anywhere
// in the line. It looks at the text alone, so such a word inside a quoted string
// counts too.
bool reject_yaml_tags(std::string_view text);

bool contains_hash_mark(std::string_view text);

}  // namespace tavro::agents::dsh
