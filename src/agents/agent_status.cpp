#include "agents/agent_status.h"

#include "core/unicode.h"
#include "platform/files.h"

namespace tavro::agents {

bool cli_probe_failed(const VersionInfo& version) {
  return version.target == kCliTarget && (version.status == "spawn_failed" || version.status == "command_failed");
}

void write_installation(const AgentInstallation& installation, Json& status) {
  status["cliInstalled"] = installation.cli.has_value();
  status["desktopInstalled"] = installation.desktop.has_value();
  if (installation.desktop) {
    status["installPath"] = unicode::path_text(*installation.desktop);
    status["available"] = true;
  } else if (installation.cli) {
    status["installPath"] = unicode::path_text(*installation.cli);
    status["available"] = !cli_probe_failed(installation.version);
  } else {
    status["installPath"] = nullptr;
    status["available"] = false;
  }
  serialize_version_info(installation.version, status);
}

bool config_exists(const std::filesystem::path& path) {
  const auto metadata = platform::target_metadata(path);
  return metadata && metadata->has_value();
}

}  // namespace tavro::agents
