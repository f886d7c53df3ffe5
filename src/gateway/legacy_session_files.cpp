/*
 * Clears leftover session files out of one directory. The walk takes the listing once, lets an
 * exact name test pick the entries and deletes just those, so other files beside them stay. The
 * test looks at the name alone and touches no disk.
 */
#include "gateway/legacy_session_files.h"

#include "core/unicode.h"
#include "platform/directories.h"

namespace tavro::gateway {

bool is_legacy_session_file_name(std::string_view name) {
  constexpr std::string_view kBase = "account-session.json";
  constexpr std::string_view kTemp = ".tmp";
  if (name == kBase) return true;
  // The minimum is 20 + 1 + 1 + 4 = 26 characters, which keeps the length subtraction below from
  // wrapping around: "account-session.json.7.tmp" just fits, "account-session.json.tmp" has 24 and
  // fails.
  if (name.size() < kBase.size() + 1 + 1 + kTemp.size()) return false;
  if (name.substr(0, kBase.size()) != kBase || name[kBase.size()] != '.') return false;
  if (name.substr(name.size() - kTemp.size()) != kTemp) return false;
  const std::string_view digits = name.substr(kBase.size() + 1, name.size() - kBase.size() - 1 - kTemp.size());
  if (digits.empty()) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Result<void, std::error_code> remove_legacy_session_files(const std::filesystem::path& directory) {
  auto listing = platform::list_directory(directory);
  if (!listing) {
    if (listing.error().code == std::errc::no_such_file_or_directory) return {};
    return fail(listing.error().code);
  }
  std::error_code kept;
  for (const platform::DirectoryEntry& entry : *listing) {
    const std::string& name = entry.name.native();
    if (!unicode::is_valid_utf8(name) || !is_legacy_session_file_name(name)) continue;
    auto removed = platform::remove_entry(directory / entry.name);
    // A file that vanished after the listing was taken is already in the wanted state, so it does
    // not count as an error.
    if (!removed && removed.error().code != std::errc::no_such_file_or_directory) kept = removed.error().code;
  }
  if (kept) return fail(kept);
  return {};
}

}  // namespace tavro::gateway
