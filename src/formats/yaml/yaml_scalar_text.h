// How the writer spells one scalar. Part of the frozen output format: restores
// compare hashes of re-written text, so none of these may change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::yaml {

// Whether a string may stand unquoted: it must read back as the same string
// under YAML 1.1 and 1.2 readers, and may not hold any of ! & * # < (the
// program's own tag test refuses those anywhere in a file).
bool can_write_plain(std::string_view text);

// The string between double quotes: \" \\ \t \n \r; \xHH for other C0, DEL and
// C1 controls; \uHHHH for U+2028, U+2029, U+FEFF, U+FFFE and U+FFFF; and
// \x21 \x26 \x2A \x23 \x3C for ! & * # <. Everything else stays as it is.
// Nothing for text that is not valid UTF-8.
std::optional<std::string> double_quoted(std::string_view text);

// The string plain when it may be, else double-quoted.
std::optional<std::string> string_text(std::string_view text);

// Decimal integer.
std::string int_text(std::int64_t value);

// The shortest text that reads back as the same double, always with a point
// in the mantissa (so "1.0", "1.0e+20", "-0.0") and .inf, -.inf, .nan: a float
// under both YAML 1.1 and 1.2.
std::string float_text(double value);

}  // namespace tavro::yaml
