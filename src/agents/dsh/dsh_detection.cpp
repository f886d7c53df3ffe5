/*
 * Builds the agent's status from two independent halves: what is installed, with its version, and
 * whether the configuration routes to the gateway. The route is read file by file, stopping at the
 * first obstacle, and then spread over the JSON fields. A failed route read becomes a warning and
 * the status is still filled in, so installation details survive a broken configuration.
 */
#include "agents/dsh/dsh_detection.h"

#include "agents/agent_ids.h"
#include "agents/desktop_discovery.h"
#include "agents/dsh/dsh_credentials.h"
#include "agents/dsh/dsh_files.h"
#include "agents/dsh/dsh_home_patch.h"
#include "agents/dsh/dsh_model.h"
#include "agents/dsh/dsh_patch_document.h"
#include "agents/dsh/dsh_values.h"
#include "agents/search_path.h"
#include "agents/version_detection.h"
#include "core/unicode.h"
#include "engine/backup_access.h"

namespace tavro::agents::dsh {
namespace {

constexpr std::string_view kCliName = "dsh";

Json optional_path_json(const std::optional<std::filesystem::path>& path) {
  return path ? Json(unicode::path_text(*path)) : Json(nullptr);
}

// The patch detection reads: the web profile's when it is there, else the
// desktop profile's.
std::filesystem::path inspected_patch(const std::filesystem::path& home) {
  // With neither file present the desktop path is returned, so configPath then names a patch that
  // configExists reports as false.
  std::filesystem::path web = profile_patch_path(home, kWebProfile);
  return is_regular_file_target(web) ? web : profile_patch_path(home, kDesktopProfile);
}

// The target is tested as well, so a desktop version that could not be read does not mark the
// command-line program as failed.
bool cli_failed(const VersionInfo& version) {
  return version.target == kCliTarget && (version.status == "spawn_failed" || version.status == "command_failed");
}

// What the configuration says: the managed provider, when it is in force.
struct DshRoute {
  // Empty when the route is off or incomplete without an error, for example with a disabled
  // profile or a blank key.
  std::optional<yaml::Value> provider;
};

// Stops at the first reason the route is not in force; an error is the
// detection's warning.
Result<DshRoute> read_route(const std::filesystem::path& home, const std::filesystem::path& patch,
                            std::string_view gateway_origin) {
  // A conflict in the home patch ends the read before the profile is opened, so its message is the
  // one that reaches the warnings.
  TAVRO_TRY(verify_dsh_home_patch(home));
  TAVRO_ASSIGN(const std::optional<std::string> content, read_dsh_target(home, patch));
  TAVRO_ASSIGN(const std::string text, dsh_text_utf8(content));
  TAVRO_ASSIGN(const DshPatchDocument document, dsh_profile_sequence(text));
  TAVRO_ASSIGN(const bool disabled, dsh_profile_disabled(document.items));
  if (disabled) return DshRoute{};
  TAVRO_ASSIGN(const yaml::Value* provider, find_dsh_tavro_provider(document.items));
  // A missing provider, or one that does not fit this gateway origin, means not connected but
  // gives no warning.
  if (provider == nullptr || !is_managed_dsh_provider(*provider, gateway_origin)) return DshRoute{};

  const std::filesystem::path credentials = credentials_path(home);
  TAVRO_ASSIGN(const std::optional<std::string> stored, read_dsh_target(home, credentials));
  TAVRO_ASSIGN(const std::string credentials_text, dsh_text_utf8(stored));
  TAVRO_ASSIGN(const yaml::Value credentials_document, parse_dsh_credentials(credentials_text));
  const std::string* key = dsh_stored_api_key(credentials_document);
  // The provider alone is not enough: without a usable key the route counts as not in force.
  if (key == nullptr || unicode::is_blank(*key)) return DshRoute{};
  // The pointer leads into the parsed document, which ends with this call, so the provider is
  // copied out.
  return DshRoute{*provider};
}

Json string_or_null(const yaml::Value* value) {
  const std::string* text = string_of(value);
  return text != nullptr ? Json(*text) : Json(nullptr);
}

void describe_route(const DshRoute& route, Json& status) {
  // Defaults come first so that the early returns leave a complete set of fields. A provider with
  // an empty model list reports its protocol, two null model fields and connected false.
  status["connected"] = false;
  status["configuredModel"] = nullptr;
  status["configuredModelLabel"] = nullptr;
  status["configuredProtocol"] = nullptr;
  if (!route.provider) return;
  status["configuredProtocol"] = string_or_null(value_at(*route.provider, "api"));
  const yaml::Sequence* models = sequence_of(value_at(*route.provider, "models"));
  if (models == nullptr || models->empty()) return;
  const yaml::Value& first = models->front();
  status["configuredModel"] = string_or_null(value_at(first, "id"));
  status["configuredModelLabel"] = string_or_null(value_at(first, "name"));
  // Depends on the first model's id being a string; a first model with only a name gives a label
  // but no connection.
  status["connected"] = string_of(value_at(first, "id")) != nullptr;
}

}  // namespace

DshInstallation find_dsh_installation(const AgentEnvironment& environment) {
  DshInstallation installation;
  installation.cli = find_executable(kCliName, environment);
  installation.desktop = detect_desktop_app(kDeepSeekHarness, environment);
  if (installation.desktop) {
    installation.version = detect_desktop_version(kDeepSeekHarness, *installation.desktop, environment);
    // Replaces the desktop's result only when it holds no version and dsh was found; otherwise the
    // desktop's own status is kept.
    if (!installation.version.version && installation.cli) {
      installation.version = detect_cli_version(installation.cli, environment);
    }
  } else {
    installation.version = detect_cli_version(installation.cli, environment);
  }
  // A desktop application suffices by itself. Without one, dsh must be found and must have run: a
  // spawn_failed status gives available false while cliInstalled stays true.
  installation.available = installation.desktop.has_value() || (installation.cli && !cli_failed(installation.version));
  return installation;
}

Result<Json> detect_dsh(const LocalRequest& request, std::string_view gateway_origin,
                        const AgentEnvironment& environment) {
  TAVRO_ASSIGN(const std::filesystem::path home, validated_home(request));
  const DshInstallation installation = find_dsh_installation(environment);
  const std::filesystem::path config_path = inspected_patch(home);

  Json status = Json::object();
  Json warnings = Json::array();
  auto route = read_route(home, config_path, gateway_origin);
  // The list holds at most this one entry, and the diagnosis takes its message from the front of
  // it.
  if (!route) warnings.push_back(route.error());
  describe_route(route ? *route : DshRoute{}, status);

  status["agentId"] = kDeepSeekHarness;
  status["home"] = unicode::path_text(home);
  status["configPath"] = unicode::path_text(config_path);
  // Both tests must hold, so a patch that the backup check refuses is reported as not existing
  // even when a file is there.
  status["configExists"] = engine::check_backup_target(config_path, home).ok() && is_regular_file_target(config_path);
  status["supported"] = true;
  status["cliInstalled"] = installation.cli.has_value();
  status["desktopInstalled"] = installation.desktop.has_value();
  status["installPath"] = optional_path_json(installation.desktop ? installation.desktop : installation.cli);
  status["available"] = installation.available;
  status["warnings"] = std::move(warnings);
  serialize_version_info(installation.version, status);
  return status;
}

}  // namespace tavro::agents::dsh
