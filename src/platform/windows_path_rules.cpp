/*
 * Decides from the leading characters alone whether a Windows path is absolute; either slash
 * counts as a separator.
 */
#include "platform/windows_path_rules.h"

namespace tavro::platform {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool is_windows_absolute_path(std::string_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && is_separator(path[3])) return true;
    // "\\server" passes even without a share, while "\\" alone and "\\\x" do not.
    return path.size() > 2 && !is_separator(path[2]);  // a UNC prefix names a server
  }
  return path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && is_separator(path[2]);
}

}  // namespace tavro::platform
