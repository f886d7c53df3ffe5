/*
 * Turns lower-level failures into the one-line "code: message" form and takes the code out of such
 * a line again. Each error type first describes itself, then local_error joins that description to
 * the caller's code.
 */
#include "core/local_error.h"

#include <cerrno>

#include "core/json.h"

namespace tavro {

// Only the first ": " separates, so the sentence may hold more of them; "home_unavailable" has
// none and comes back whole. The result is a view into the argument and must not outlive it.
std::string_view local_error_code(std::string_view error) {
  const auto colon = error.find(": ");
  return colon == std::string_view::npos ? error : error.substr(0, colon);
}

std::string IoError::description() const { return code.message() + " (os error " + std::to_string(code.value()) + ")"; }

// errno values are POSIX numbers, which the generic category describes: ENOENT gives a text ending
// in "(os error 2)".
IoError io_error_from_errno(int errnum) { return IoError{std::error_code(errnum, std::generic_category())}; }

std::string SqliteError::description() const { return message + " (sqlite code " + std::to_string(code) + ")"; }

std::string TomlError::description() const {
  return "TOML parse error at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string with_io_error_context(std::string_view code, const IoError& error) {
  return local_error(code, error.description());
}
std::string with_io_error_context(std::string_view code, const std::error_code& error) {
  // Wrapped in IoError so that both overloads give the same wording.
  return local_error(code, IoError{error}.description());
}
std::string with_json_error_context(std::string_view code, const JsonParseError& error) {
  return local_error(code, error.message());
}
std::string with_json_error_context(std::string_view code, std::string_view serializer_message) {
  return local_error(code, serializer_message);
}
std::string with_sqlite_error_context(std::string_view code, const SqliteError& error) {
  return local_error(code, error.description());
}
std::string with_toml_error_context(std::string_view code, const TomlError& error) {
  return local_error(code, error.description());
}
std::string with_strip_prefix_error_context(std::string_view code) { return local_error(code, "prefix not found"); }
std::string with_text_error_context(std::string_view code, std::string_view text) { return local_error(code, text); }
std::string with_message_error_context(std::string_view code, std::string_view message) {
  return local_error(code, message);
}

}  // namespace tavro
