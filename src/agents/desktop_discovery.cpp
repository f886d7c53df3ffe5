#include "agents/desktop_discovery.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "agents/agent_ids.h"
#include "agents/registry_locations.h"
#include "agents/search_path.h"
#include "core/unicode.h"
#include "platform/directories.h"
#include "platform/files.h"

namespace tavro::agents {
namespace {

using platform::RegistryRoot;

struct DesktopAgent {
  std::string_view agent_id;
  std::span<const std::string_view> exe_names;
  std::span<const std::string_view> display_names;
  std::span<const std::string_view> appx_prefixes;
};

constexpr std::string_view kWorkBuddyExes[] = {"WorkBuddy.exe"};
constexpr std::string_view kWorkBuddyNames[] = {"WorkBuddy"};
constexpr std::string_view kWorkBuddyPrefixes[] = {"tencent.workbuddy_"};
constexpr std::string_view kClaudeExes[] = {"Claude.exe"};
constexpr std::string_view kClaudeNames[] = {"Claude", "Claude Desktop"};
constexpr std::string_view kClaudePrefixes[] = {"claude_", "anthropic.claude_", "claudepbc.claude_"};
constexpr std::string_view kCodexExes[] = {"Codex.exe"};
constexpr std::string_view kCodexNames[] = {"Codex", "OpenAI Codex"};
constexpr std::string_view kCodexPrefixes[] = {"openai.codex_"};
constexpr std::string_view kHarnessExes[] = {"DeepSeek Harness.exe", "deepseek-harness.exe", "dsh-desktop.exe"};
constexpr std::string_view kHarnessNames[] = {"DeepSeek Harness", "deepseek-harness"};
constexpr std::string_view kHarnessPrefixes[] = {"deepseek.harness_"};

constexpr DesktopAgent kDesktopAgents[] = {
    {kWorkBuddy, kWorkBuddyExes, kWorkBuddyNames, kWorkBuddyPrefixes},
    {kClaudeDesktop, kClaudeExes, kClaudeNames, kClaudePrefixes},
    {kCodexDesktop, kCodexExes, kCodexNames, kCodexPrefixes},
    {kDeepSeekHarness, kHarnessExes, kHarnessNames, kHarnessPrefixes},
};

const DesktopAgent* desktop_agent(std::string_view agent_id) {
  for (const DesktopAgent& agent : kDesktopAgents) {
    if (agent.agent_id == agent_id) return &agent;
  }
  return nullptr;
}

bool equals_one_of(std::string_view text, std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [text](std::string_view name) { return unicode::ascii_iequals(text, name); });
}

// "+12", "-3", "0": an optional sign and at least one digit, within 32 bits.
bool is_int32_text(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  return value <= (negative ? std::uint64_t{2147483648} : std::uint64_t{2147483647});
}

std::optional<std::filesystem::path> from_appx_packages(const DesktopAgent& agent,
                                                        const AgentEnvironment& environment) {
  const auto packages = environment.registry.subkey_names(RegistryRoot::CurrentUser, kAppxRepositoryKey);
  if (!packages) return std::nullopt;
  for (const std::string& package : *packages) {
    if (!matches_appx_package(agent.agent_id, package)) continue;
    const std::string key = std::string(kAppxRepositoryKey) + "\\" + package;
    const auto root = environment.registry.string_value(RegistryRoot::CurrentUser, key, kAppxRootFolderValue);
    if (!root) continue;
    if (auto found = find_exe_in_install_dir(agent.agent_id, std::filesystem::path(*root))) return found;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> from_app_paths(const DesktopAgent& agent, const AgentEnvironment& environment,
                                                    RegistryRoot root) {
  for (const std::string_view exe : agent.exe_names) {
    const auto value = environment.registry.string_value(root, std::string(kAppPathsKeyPrefix) + std::string(exe), "");
    if (!value) continue;
    const auto path = parse_registry_exe_path(*value, environment);
    if (path && is_regular_file_target(*path)) return path;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> from_uninstall_entry(const DesktopAgent& agent,
                                                          const AgentEnvironment& environment, RegistryRoot root,
                                                          const std::string& key) {
  const auto display_name = environment.registry.string_value(root, key, "DisplayName");
  if (!display_name || !equals_one_of(*display_name, agent.display_names)) return std::nullopt;
  if (const auto location = environment.registry.string_value(root, key, "InstallLocation")) {
    if (const auto folder = install_location_folder(*location, environment)) {
      if (auto found = find_exe_in_install_dir(agent.agent_id, *folder)) return found;
    }
  }
  if (const auto icon = environment.registry.string_value(root, key, "DisplayIcon")) {
    const auto path = parse_registry_exe_path(*icon, environment);
    if (path && is_regular_file_target(*path) && equals_one_of(path->filename().string(), agent.exe_names)) {
      return path;
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> from_uninstall_entries(const DesktopAgent& agent,
                                                            const AgentEnvironment& environment, RegistryRoot root) {
  for (const std::string_view uninstall : kUninstallKeys) {
    const auto products = environment.registry.subkey_names(root, uninstall);
    if (!products) continue;
    for (const std::string& product : *products) {
      if (auto found = from_uninstall_entry(agent, environment, root, std::string(uninstall) + "\\" + product)) {
        return found;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> from_program_folders(const DesktopAgent& agent,
                                                          const AgentEnvironment& environment) {
  for (const std::string_view variable : {"LOCALAPPDATA", "ProgramFiles", "ProgramFiles(x86)"}) {
    const auto value = environment.nonempty_variable(variable);
    if (!value || !platform::is_absolute_path(*value)) continue;
    const std::filesystem::path base(*value);
    for (const std::filesystem::path& folder : {base, base / "Programs"}) {
      for (const std::string_view name : agent.display_names) {
        for (const std::filesystem::path& install :
             {folder / std::string(name), folder / "OpenAI" / std::string(name)}) {
          if (auto found = find_exe_in_install_dir(agent.agent_id, install)) return found;
        }
      }
    }
  }
  return std::nullopt;
}

// The "app-*" entries of an install folder, highest name first.
std::vector<std::filesystem::path> versioned_app_folders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  const auto entries = platform::list_directory(folder);
  if (!entries) return found;
  for (const platform::DirectoryEntry& entry : *entries) {
    if (entry.name.native().starts_with("app-")) found.push_back(folder / entry.name);
  }
  std::sort(found.begin(), found.end(), std::greater<>());
  return found;
}

}  // namespace

std::optional<std::filesystem::path> install_location_folder(std::string_view location,
                                                             const AgentEnvironment& environment) {
  std::string_view text = unicode::trim(location);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  std::string folder = expand_env_vars(text, environment);
  if (!platform::is_absolute_path(folder)) return std::nullopt;
  return std::filesystem::path(std::move(folder));
}

std::span<const std::string_view> agent_exe_names(std::string_view agent_id) {
  const DesktopAgent* agent = desktop_agent(agent_id);
  return agent ? agent->exe_names : std::span<const std::string_view>();
}

std::span<const std::string_view> agent_display_names(std::string_view agent_id) {
  const DesktopAgent* agent = desktop_agent(agent_id);
  return agent ? agent->display_names : std::span<const std::string_view>();
}

std::span<const std::string_view> agent_appx_prefixes(std::string_view agent_id) {
  const DesktopAgent* agent = desktop_agent(agent_id);
  return agent ? agent->appx_prefixes : std::span<const std::string_view>();
}

bool matches_appx_package(std::string_view agent_id, std::string_view package_name) {
  const std::string lower = unicode::ascii_lower(package_name);
  const auto prefixes = agent_appx_prefixes(agent_id);
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&lower](std::string_view prefix) { return lower.starts_with(prefix); });
}

bool is_regular_file_target(const std::filesystem::path& path) {
  const auto metadata = platform::target_metadata(path);
  return metadata && *metadata && (*metadata)->kind == platform::EntryKind::Regular;
}

std::optional<std::filesystem::path> parse_registry_exe_path(std::string_view text,
                                                             const AgentEnvironment& environment) {
  text = unicode::trim(text);
  std::string_view path;
  if (text.starts_with('"')) {
    const auto close = text.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    path = text.substr(1, close - 1);
  } else {
    path = text;
    if (const auto comma = text.rfind(',');
        comma != std::string_view::npos && is_int32_text(unicode::trim(text.substr(comma + 1)))) {
      path = text.substr(0, comma);
    }
  }
  const std::string expanded = expand_env_vars(unicode::trim(path), environment);
  if (!platform::is_absolute_path(expanded)) return std::nullopt;
  return std::filesystem::path(expanded);
}

std::optional<std::filesystem::path> find_exe_in_install_dir(std::string_view agent_id,
                                                             const std::filesystem::path& folder) {
  const auto exe_names = agent_exe_names(agent_id);
  if (exe_names.empty()) return std::nullopt;
  std::vector<std::filesystem::path> candidates = {folder, folder / "app", folder / "bin"};
  for (std::filesystem::path& versioned : versioned_app_folders(folder)) candidates.push_back(std::move(versioned));
  for (const std::filesystem::path& candidate : candidates) {
    for (const std::string_view name : exe_names) {
      std::filesystem::path exe = candidate / std::string(name);
      if (is_regular_file_target(exe)) return exe;
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> detect_desktop_app(std::string_view agent_id,
                                                        const AgentEnvironment& environment) {
  const DesktopAgent* agent = desktop_agent(agent_id);
  if (agent == nullptr) return std::nullopt;
  if (auto found = from_appx_packages(*agent, environment)) return found;
  for (const RegistryRoot root : kInstallRoots) {
    if (auto found = from_app_paths(*agent, environment, root)) return found;
    if (auto found = from_uninstall_entries(*agent, environment, root)) return found;
  }
  return from_program_folders(*agent, environment);
}

}  // namespace tavro::agents
