/*
 * Builds the PowerShell query that counts processes and reads back the number it prints.
 */
#include "platform/process_count.h"

#include <charconv>

namespace tavro::platform {

std::vector<std::string> process_count_query_arguments(std::span<const std::string_view> names) {
  // The @( ) makes the result an array, so Count is 0 when nothing matches.
  std::string command = "@(Get-Process -Name ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) command += ',';
    command += names[i];
  }
  command += " -ErrorAction SilentlyContinue).Count";
  return {"-NoLogo", "-NoProfile", "-NonInteractive", "-Command", command};
}

std::optional<std::uint32_t> parse_process_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // from_chars alone would accept a leading "-" and stop at the first non-digit.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // "4294967296" overflows and sets the error; "12a" stops before the end. Both give nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return count;
}

}  // namespace tavro::platform
