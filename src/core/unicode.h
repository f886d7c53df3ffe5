// Text helpers on UTF-8. None of them allocates unless it returns a new string.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::unicode {

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without leading and trailing White_Space characters (a view into `text`).
// Invalid UTF-8 is never white space, so it stops the trim.
std::string_view trim(std::string_view text);
inline bool is_blank(std::string_view text) { return trim(text).empty(); }

// C0 controls, DEL and C1 controls (U+0000..U+001F, U+007F..U+009F).
bool is_control(char32_t c);
// True when the valid UTF-8 text holds one control code point; invalid bytes are not controls.
bool has_control(std::string_view text);

// Lower-casing for matching names: ASCII letters, U+212A KELVIN SIGN to "k" and
// U+0130 to "i" followed by U+0307 (the only non-ASCII letters whose full lower
// case contains ASCII). Other characters stay as they are.
std::string lower_for_matching(std::string_view text);
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

bool is_valid_utf8(std::string_view bytes);
// Replaces each maximal invalid subpart by one U+FFFD, as the Unicode standard recommends.
std::string lossy_utf8(std::string_view bytes);
// A path as text to show: its bytes when they are UTF-8, else their lossy form.
// Never the text of a name that must be found again.
std::string path_text(const std::filesystem::path& path);

// Length in UTF-16 code units of valid UTF-8 text (a code point above U+FFFF counts 2).
std::size_t utf16_length(std::string_view text);
std::size_t code_point_count(std::string_view text);

// Decodes one code point at `pos`; returns it and advances `pos`, or nothing for
// an invalid sequence (then `pos` is unchanged).
std::optional<char32_t> decode_at(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

}  // namespace tavro::unicode
