/*
 * Splits and joins search-path lists for Windows and POSIX and builds the file names tried for a
 * Windows program. The functions work on text alone and never touch the file system. Each join
 * refuses an entry that its matching split could not give back unchanged.
 */
#include "platform/search_path_rules.h"

namespace tavro::platform {

std::vector<std::string> split_windows_path_list(std::string_view text) {
  std::vector<std::string> entries;
  if (text.empty()) return entries;
  std::string current;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      // A quote may open in the middle of an entry: a"b;c";d gives ab;c and d.
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      entries.push_back(std::move(current));
      // A moved-from string has no promised content, so it is cleared before the next entry grows.
      current.clear();
    } else {
      current += c;
    }
  }
  // The last entry has no separator after it, so it is added here even when empty: "a;" gives "a"
  // and "".
  entries.push_back(std::move(current));
  return entries;
}

std::optional<std::string> join_windows_path_list(const std::vector<std::string>& entries) {
  std::string joined;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    if (entry.find('"') != std::string::npos) return std::nullopt;
    if (i > 0) joined += ';';
    if (entry.find(';') != std::string::npos) {
      joined.append("\"").append(entry).append("\"");
    } else {
      joined += entry;
    }
  }
  return joined;
}

std::string windows_path_join(std::string_view base, std::string_view relative) {
  std::string joined(base);
  // "C:\bin" and "x" give "C:\bin\x", while "C:\" gets no second backslash.
  if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') joined += '\\';
  joined += relative;
  return joined;
}

std::vector<std::string> windows_executable_candidates(std::string_view folder, std::string_view name) {
  std::vector<std::string> candidates;
  for (const std::string_view extension : {"exe", "cmd", "bat"}) {
    candidates.push_back(windows_path_join(folder, std::string(name) + "." + std::string(extension)));
  }
  return candidates;
}

std::vector<std::string> split_posix_path_list(std::string_view text) {
  std::vector<std::string> entries;
  if (text.empty()) return entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = text.find(':', start);
    entries.emplace_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    // The piece after the last colon is already stored, so "a:" ends with an empty entry.
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return entries;
}

std::optional<std::string> join_posix_path_list(const std::vector<std::string>& entries) {
  std::string joined;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].find(':') != std::string::npos) return std::nullopt;
    if (i > 0) joined += ':';
    joined += entries[i];
  }
  return joined;
}

}  // namespace tavro::platform
