// Hiding secret values in preview texts made from users' files: a line that names
// a secret keeps only its name part, followed by quoted bullets.
#pragma once

#include <string>
#include <string_view>

namespace tavro::engine {

// The eight bullets that stand in for a hidden value.
inline constexpr std::string_view kMaskBullets =
    "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

// A line whose lower-cased text names a secret becomes the text before its first
// "=" (else its first ":") followed by that sign, a blank and the bullets in double
// quotes, or the bare bullets when it has neither; other lines stay as they are.
std::string mask_secret_line(std::string_view line);

// Masks every line. Lines end at line feeds (a carriage return just before one
// belongs to the line ending); the result joins them with single line feeds and
// has no line feed at its end.
std::string mask_secret_lines(std::string_view text);

}  // namespace tavro::engine
