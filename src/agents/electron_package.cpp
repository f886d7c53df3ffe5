#include "agents/electron_package.h"

#include "agents/agent_ids.h"
#include "core/unicode.h"
#include "formats/asar_archive.h"
#include "platform/files.h"

namespace tavro::agents {
namespace {

constexpr std::string_view kWorkBuddyNames[] = {"workbuddy", "@tencent/workbuddy"};
constexpr std::string_view kClaudeNames[] = {"claude", "claude-desktop", "@anthropic-ai/claude-desktop"};
constexpr std::string_view kCodexNames[] = {"codex", "codex-desktop", "openai-codex-electron", "@openai/codex-desktop"};
constexpr std::string_view kHarnessNames[] = {"deepseek harness", "deepseek-harness", "dsh-desktop",
                                              "@deepseek/harness-desktop"};

struct PackageNames {
  std::string_view agent_id;
  std::span<const std::string_view> names;
};

constexpr PackageNames kPackageNames[] = {
    {kWorkBuddy, kWorkBuddyNames},
    {kClaudeDesktop, kClaudeNames},
    {kCodexDesktop, kCodexNames},
    {kDeepSeekHarness, kHarnessNames},
};

bool is_accepted_name(std::string_view agent_id, const Json& value) {
  if (!value.is_string()) return false;
  const std::string& name = value.get_ref<const std::string&>();
  for (const std::string_view accepted : electron_package_names(agent_id)) {
    if (unicode::ascii_iequals(name, accepted)) return true;
  }
  return false;
}

// The whole file when it is a regular file (links followed) of at most `limit`
// bytes, both as the file system reports its size and as read.
std::optional<std::string> read_bounded_file(const std::filesystem::path& path, std::uint64_t limit) {
  const auto resolved = platform::canonical_path(path);
  if (!resolved) return std::nullopt;
  auto file = platform::open_regular_file(*resolved);
  if (!file) return std::nullopt;
  const auto size = file->size();
  if (!size || *size > limit) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(limit) + 1, '\0');
  const auto got = file->read_full(bytes.data(), bytes.size());
  if (!got || *got > limit) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

std::optional<std::string> version_of_description(std::string_view agent_id, const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto document = parse_json(*text);
  if (!document) return std::nullopt;
  return electron_package_version(agent_id, *document);
}

}  // namespace

std::span<const std::string_view> electron_package_names(std::string_view agent_id) {
  for (const PackageNames& entry : kPackageNames) {
    if (entry.agent_id == agent_id) return entry.names;
  }
  return {};
}

std::optional<std::string> electron_package_version(std::string_view agent_id, const Json& document) {
  if (!document.is_object()) return std::nullopt;
  for (const char* key : {"name", "productName"}) {
    const auto value = document.find(key);
    if (value == document.end() || !is_accepted_name(agent_id, *value)) continue;
    const auto version = document.find("version");
    if (version == document.end() || !version->is_string()) return std::nullopt;
    return normalize_version(version->get_ref<const std::string&>());
  }
  return std::nullopt;
}

std::optional<VersionInfo> read_asar_package_version(std::string_view agent_id,
                                                     const std::filesystem::path& resources) {
  if (auto version = version_of_description(
          agent_id, read_bounded_file(resources / "app/package.json", formats::kMaxPackageJsonSize))) {
    return VersionInfo::found(kDesktopTarget, std::move(*version), "electron-package", "application");
  }
  if (auto version = version_of_description(agent_id, formats::read_asar_package_json(resources / "app.asar"))) {
    return VersionInfo::found(kDesktopTarget, std::move(*version), "electron-asar", "application");
  }
  return std::nullopt;
}

}  // namespace tavro::agents
