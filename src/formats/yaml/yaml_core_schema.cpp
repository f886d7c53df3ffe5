/*
 * Decides whether a piece of text is a null, boolean, integer or float of the YAML core schema and
 * converts it. The functions are independent of each other and keep no state; each answers for its
 * own type only, so a text such as 12 is accepted by both core_int and core_float and the caller's
 * order of calls settles the type. Spelling is checked before from_chars converts the digits, and
 * numbers out of range get a defined result instead of a failure.
 */
#include "formats/yaml/yaml_core_schema.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tavro::yaml {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

template <class Predicate>
bool all_of_nonempty(std::string_view text, Predicate predicate) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!predicate(c)) return false;
  }
  return true;
}

bool one_of(std::string_view text, std::string_view a, std::string_view b, std::string_view c) {
  return text == a || text == b || text == c;
}

// The callers have checked that digits is non-empty and valid in base, so what remains to catch is
// size. A negative number may be one larger: 9223372036854775808 gives fits = false, but with a
// minus sign it gives the smallest int64.
CoreInt unsigned_int(std::string_view digits, int base, bool negative) {
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (error != std::errc{} || end != digits.data() + digits.size() || magnitude > kMax + (negative ? 1 : 0)) {
    return CoreInt{};
  }
  if (negative) {
    // -(kMax + 1) is representable although kMax + 1 is not.
    return CoreInt{
        true, magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude)};
  }
  return CoreInt{true, static_cast<std::int64_t>(magnitude)};
}

// Whether a decimal float text that overflowed the double range is too large
// (rather than too small): the decimal exponent of its first non-zero digit.
bool magnitude_is_large(std::string_view text) {
  long long exponent = 0;
  const auto e = text.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    // The cap keeps a long run of exponent digits from overflowing the long long.
    for (char c : digits) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  const std::string_view mantissa = text.substr(0, e);
  const auto point = mantissa.find('.');
  const long long integer_digits = static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
  long long position = 0;  // index among the digits, the point skipped
  for (char c : mantissa) {
    if (c == '.') continue;
    // For 1e400, integer_digits is 1 and position 0, so 1 - 1 - 0 + 400 is above 0: too large. For
    // 0.001e-400 the digit 1 has position 3, and 1 - 1 - 3 - 400 = -403: too small.
    if (c != '0') return integer_digits - 1 - position + exponent > 0;
    ++position;
  }
  return false;
}

}  // namespace

bool is_core_null(std::string_view text) { return text.empty() || text == "~" || one_of(text, "null", "Null", "NULL"); }

std::optional<bool> core_bool(std::string_view text) {
  if (one_of(text, "true", "True", "TRUE")) return true;
  if (one_of(text, "false", "False", "FALSE")) return false;
  return std::nullopt;
}

// No result means the text is not an integer, while fits = false means it is one that is too
// large. The prefixed forms take no sign, so -0x1F is not an integer. A leading zero alone does
// not mean octal: 010 is 10 and 0o10 is 8.
std::optional<CoreInt> core_int(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && text[1] == 'o') {
    const auto digits = text.substr(2);
    if (!all_of_nonempty(digits, is_octal)) return std::nullopt;
    return unsigned_int(digits, 8, false);
  }
  if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
    const auto digits = text.substr(2);
    if (!all_of_nonempty(digits, is_hex)) return std::nullopt;
    return unsigned_int(digits, 16, false);
  }
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!all_of_nonempty(digits, is_digit)) return std::nullopt;
  return unsigned_int(digits, 10, negative);
}

std::optional<double> core_float(std::string_view text) {
  if (one_of(text, ".nan", ".NaN", ".NAN")) return std::numeric_limits<double>::quiet_NaN();
  // The scan below is needed because from_chars also accepts inf and nan without a point, and
  // stops quietly at trailing text. It refuses a leading plus, so the sign is taken off here and
  // applied at the end.
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (one_of(rest, ".inf", ".Inf", ".INF")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  while (i < rest.size() && is_digit(rest[i])) ++i, ++mantissa_digits;
  const bool has_integer_part = mantissa_digits > 0;
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    std::size_t fraction_digits = 0;
    while (i < rest.size() && is_digit(rest[i])) ++i, ++fraction_digits;
    // ".5" needs its fraction digits; "5." needs none.
    if (!has_integer_part && fraction_digits == 0) return std::nullopt;
    mantissa_digits += fraction_digits;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < rest.size() && is_digit(rest[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != rest.size()) return std::nullopt;

  double value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // from_chars reports overflow and underflow with the same error and leaves value unchanged, so
  // the text itself has to show which one it was.
  if (error == std::errc::result_out_of_range) {
    value = magnitude_is_large(rest) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc{} || end != rest.data() + rest.size()) {
    return std::nullopt;
  }
  // Negating last keeps the sign on zeros and infinities: -1e-400 gives -0.0.
  return negative ? -value : value;
}

}  // namespace tavro::yaml
