#include "agents/agent_homes.h"

#include <string>

#include "agents/agent_ids.h"
#include "agents/claude_desktop/claude_desktop_config_library.h"
#include "agents/dsh/dsh_files.h"
#include "core/unicode.h"
#include "formats/agent_home.h"
#include "platform/files.h"
#include "platform/known_folders.h"

namespace tavro::agents {
namespace {

struct HomeRow {
  std::string_view agent_id;
  const char* folder;
  const char* override_variable;  // null: none
};

// Claude Desktop's home is not under the user home and has its own row below.
constexpr HomeRow kHomes[] = {
    {kCodexCli, ".codex", "CODEX_HOME"},
    {kCodexDesktop, ".codex", "CODEX_HOME"},
    {kClaudeCli, ".claude", nullptr},
    {kKimiCode, ".kimi", nullptr},
    {kWorkBuddy, ".workbuddy", "WORKBUDDY_CONFIG_DIR"},
    {kDeepSeekHarness, ".dsh", "DSH_HOME"},
};

std::filesystem::path claude_desktop_home(const std::filesystem::path& user_home) {
  auto local = platform::local_app_data_dir();
  const std::filesystem::path base = local ? *local : user_home / "AppData" / "Local";
  return base / "Claude-3p";
}

}  // namespace

std::filesystem::path env_dir_override(const char* variable, const std::filesystem::path& default_path,
                                       const AgentEnvironment& environment) {
  const std::optional<std::string> value = environment.variable(variable);
  if (!value || !unicode::is_valid_utf8(*value)) return default_path;
  const std::string_view trimmed = unicode::trim(*value);
  if (!platform::is_absolute_path(trimmed)) return default_path;
  return std::filesystem::path(std::string(trimmed));
}

std::filesystem::path agent_home_dir(std::string_view agent_id, const std::filesystem::path& user_home,
                                     const AgentEnvironment& environment) {
  if (agent_id == kClaudeDesktop) return claude_desktop_home(user_home);
  for (const HomeRow& row : kHomes) {
    if (row.agent_id != agent_id) continue;
    const std::filesystem::path home = user_home / row.folder;
    return row.override_variable ? env_dir_override(row.override_variable, home, environment) : home;
  }
  return user_home / ".codex";
}

Result<std::filesystem::path> resolve_agent_home(std::string_view agent_id, const LocalRequest& request) {
  TAVRO_ASSIGN(std::filesystem::path home, validated_home(request));
  if (agent_id != kClaudeDesktop) return home;
  const std::string last = home.filename().native();
  if (last != "Claude") return home;
  // Claude Desktop's own data folder: the program works in its sibling, which must
  // pass the same validation.
  return formats::validate_data_dir_path(home.parent_path() / "Claude-3p");
}

std::vector<std::filesystem::path> agent_written_dirs(std::string_view agent_id, const std::filesystem::path& home) {
  std::vector<std::filesystem::path> dirs{home};
  if (agent_id == kClaudeDesktop) dirs.push_back(home / claude_desktop::kClaudeLibraryDirName);
  if (agent_id == kDeepSeekHarness) {
    for (const std::string_view profile : dsh::kProfileNames) {
      dirs.push_back(home / dsh::kProfilesDirName / std::string(profile));
    }
  }
  return dirs;
}

}  // namespace tavro::agents
