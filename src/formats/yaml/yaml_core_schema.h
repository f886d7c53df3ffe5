// The YAML 1.2 core schema: how a plain scalar's text becomes null, a boolean,
// an integer, a float or a string.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavro::yaml {

// null, Null, NULL, ~ and the empty text.
bool is_core_null(std::string_view text);
// true, True, TRUE, false, False, FALSE.
std::optional<bool> core_bool(std::string_view text);

struct CoreInt {
  bool fits = false;  // the integer fits 64 bits (signed)
  std::int64_t value = 0;
};
// [-+]?[0-9]+, 0o[0-7]+ or 0x[0-9a-fA-F]+; nothing when the text is not an integer.
std::optional<CoreInt> core_int(std::string_view text);

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, [-+]?.inf (three spellings),
// .nan (three spellings). A magnitude beyond the double range is an infinity,
// below it a zero of the same sign.
std::optional<double> core_float(std::string_view text);

}  // namespace tavro::yaml
