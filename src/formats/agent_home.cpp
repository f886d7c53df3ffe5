#include "formats/agent_home.h"

#include <string>
#include <vector>

#include "core/local_error.h"
#include "core/payload_fields.h"
#include "platform/files.h"

namespace tavro::formats {
namespace {

std::string not_absolute() { return local_error("unsafe_path", "An absolute data directory is required"); }
std::string invalid_data_dir() { return local_error("unsafe_path", "Invalid data directory"); }

// The named components below the root; empty and "." components name nothing.
std::vector<std::filesystem::path> components_of(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  return parts;
}

bool has_parent_component(const std::vector<std::filesystem::path>& parts) {
  for (const auto& part : parts) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace

Result<std::filesystem::path> validate_data_dir(const Json& payload) {
  TAVRO_ASSIGN(const std::string home, required_payload_str(payload, "home"));
  return validate_data_dir_path(std::filesystem::path(home));
}

Result<std::filesystem::path> validate_data_dir_path(const std::filesystem::path& home) {
  if (home.native().find('\0') != std::string::npos) return fail(local_error("invalid_input", "home is required"));
  const std::vector<std::filesystem::path> parts = components_of(home);
  if (!platform::is_absolute_path(home.native()) || has_parent_component(parts)) return fail(not_absolute());

  // Every existing component must be a real directory (or, last, the home itself):
  // a link is refused even when it leads nowhere, since it would be followed once
  // its target appears. The first missing component ends the walk.
  std::filesystem::path existing = home.root_path();
  std::size_t existing_parts = 0;
  for (const auto& part : parts) {
    const std::filesystem::path prefix = existing / part;
    auto entry = platform::entry_metadata(prefix);
    if (!entry) return fail(with_io_error_context("read_failed", entry.error()));
    if (!entry->has_value()) break;
    if ((*entry)->kind == platform::EntryKind::Link) {
      return fail(local_error("unsafe_path", "Symbolic-link directories are not supported"));
    }
    existing = prefix;
    ++existing_parts;
  }

  std::filesystem::path result;
  if (existing_parts == parts.size()) {
    auto canonical = platform::canonical_path(existing);
    if (!canonical) return fail(with_io_error_context("directory_missing", canonical.error()));
    result = std::move(*canonical);
  } else {
    auto ancestor = platform::target_metadata(existing);
    if (!ancestor) return fail(with_io_error_context("read_failed", ancestor.error()));
    if (!ancestor->has_value()) return fail(local_error("unsafe_path", "No existing ancestor"));
    // A home below a file can never be made.
    if ((*ancestor)->kind != platform::EntryKind::Directory) return fail(invalid_data_dir());
    auto canonical = platform::canonical_path(existing);
    if (!canonical) return fail(with_io_error_context("unsafe_path", canonical.error()));
    result = std::move(*canonical);
    for (std::size_t i = existing_parts; i < parts.size(); ++i) result /= parts[i];
  }

  auto final_entry = platform::target_metadata(result);
  if (!final_entry) return fail(with_io_error_context("read_failed", final_entry.error()));
  if (final_entry->has_value() && (*final_entry)->kind != platform::EntryKind::Directory) {
    return fail(invalid_data_dir());
  }
  if (!result.has_relative_path()) return fail(invalid_data_dir());  // a root has no parent
  return result;
}

}  // namespace tavro::formats
