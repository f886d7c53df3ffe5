// The local error string: a lower-case snake_case code, a colon, a blank and an
// English sentence ("plan_expired: Scan again"). The code alone decides what the
// page shows; the sentence is for people.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace tavro {

inline std::string local_error(std::string_view code, std::string_view message) {
  std::string text;
  text.reserve(code.size() + 2 + message.size());
  text.append(code).append(": ").append(message);
  return text;
}

// The code part of a local error string (everything before the first ": "), or
// the whole text when it carries the code alone.
std::string_view local_error_code(std::string_view error);

// Lower-level errors that become the error part of a local error string.
struct IoError {
  std::error_code code;
  std::string description() const;
};
IoError io_error_from_errno(int errnum);

struct SqliteError {
  int code = 0;         // extended result code
  std::string message;  // sqlite3_errmsg or sqlite3_errstr text
  std::string description() const;
};

struct TomlError {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string description() const;  // position only, never the text
};

struct JsonParseError;

std::string with_io_error_context(std::string_view code, const IoError& error);
std::string with_io_error_context(std::string_view code, const std::error_code& error);
std::string with_json_error_context(std::string_view code, const JsonParseError& error);
std::string with_json_error_context(std::string_view code, std::string_view serializer_message);
std::string with_sqlite_error_context(std::string_view code, const SqliteError& error);
std::string with_toml_error_context(std::string_view code, const TomlError& error);
std::string with_strip_prefix_error_context(std::string_view code);
std::string with_text_error_context(std::string_view code, std::string_view text);
std::string with_message_error_context(std::string_view code, std::string_view message);

// The bare failure used when the user's home folder cannot be determined.
inline std::string home_unavailable_error() { return "home_unavailable"; }

}  // namespace tavro
