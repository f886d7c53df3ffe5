/*
 * Finds an agent's version by trying sources in a fixed order and keeping the first one that
 * yields a usable version. The helpers return an empty optional to mean "try the next source";
 * only the outer detect functions turn a final miss into a record with a reason. Registry data
 * counts only when it leads back to the very executable in question, which same_path decides, so a
 * second installation of the same product does not lend its version.
 */
#include "agents/version_detection.h"

#include "agents/agent_ids.h"
#include "agents/desktop_discovery.h"
#include "agents/electron_package.h"
#include "agents/registry_locations.h"
#include "agents/search_path.h"
#include "core/unicode.h"
#include "platform/command_runner.h"
#include "platform/files.h"

namespace tavro::agents {
namespace {

using platform::RegistryRoot;

// codex_store_version recognises these records by the source text "windows-store", so the two have
// to change together.
VersionInfo store_record(std::string version) {
  return VersionInfo::found(kDesktopTarget, std::move(version), "windows-store", "package");
}

// The package's version: the second "_"-separated field of its full name.
std::string_view package_version_field(std::string_view package) {
  const auto first = package.find('_');
  if (first == std::string_view::npos) return {};
  package.remove_prefix(first + 1);
  return package.substr(0, package.find('_'));
}

// Looks through the current user's package keys for one that matches the agent and whose recorded
// root folder holds this executable. A package that fails any step, an unusable version field
// included, is passed over and the search goes on.
std::optional<VersionInfo> installed_store_package_version(std::string_view agent_id, const std::filesystem::path& exe,
                                                           const AgentEnvironment& environment) {
  const auto packages = environment.registry.subkey_names(RegistryRoot::CurrentUser, kAppxRepositoryKey);
  if (!packages) return std::nullopt;
  for (const std::string& package : *packages) {
    if (!matches_appx_package(agent_id, package)) continue;
    const std::string key = std::string(kAppxRepositoryKey) + "\\" + package;
    const auto root = environment.registry.string_value(RegistryRoot::CurrentUser, key, kAppxRootFolderValue);
    if (!root) continue;
    const auto found = find_exe_in_install_dir(agent_id, std::filesystem::path(*root));
    // The agent id alone is not enough, as several packages may match it; the executable found in
    // the package's folder must be the one asked about.
    if (!found || !same_path(*found, exe)) continue;
    if (auto version = normalize_version(package_version_field(package))) return store_record(std::move(*version));
  }
  return std::nullopt;
}

// Ties an Uninstall entry to the executable by either of two values. The icon is also consulted
// when the install location leads to a different executable, so one mismatch does not rule the
// entry out.
bool uninstall_entry_belongs_to(std::string_view agent_id, const std::filesystem::path& exe,
                                const AgentEnvironment& environment, RegistryRoot root, const std::string& key) {
  std::optional<std::filesystem::path> from_location;
  if (const auto location = environment.registry.string_value(root, key, "InstallLocation")) {
    if (const auto folder = install_location_folder(*location, environment))
      from_location = find_exe_in_install_dir(agent_id, *folder);
  }
  if (from_location && same_path(*from_location, exe)) return true;
  if (const auto icon = environment.registry.string_value(root, key, "DisplayIcon")) {
    const auto from_icon = parse_registry_exe_path(*icon, environment);
    if (from_icon && same_path(*from_icon, exe)) return true;
  }
  return false;
}

// Goes through the roots and Uninstall keys in their listed order, and the first entry with a
// matching name, executable and usable version wins. An entry that lacks any of these does not end
// the search.
std::optional<VersionInfo> uninstall_entry_version(std::string_view agent_id, const std::filesystem::path& exe,
                                                   const AgentEnvironment& environment) {
  const auto display_names = agent_display_names(agent_id);
  for (const RegistryRoot root : kInstallRoots) {
    for (const std::string_view uninstall : kUninstallKeys) {
      const auto products = environment.registry.subkey_names(root, uninstall);
      if (!products) continue;
      for (const std::string& product : *products) {
        const std::string key = std::string(uninstall) + "\\" + product;
        const auto display_name = environment.registry.string_value(root, key, "DisplayName");
        if (!display_name) continue;
        bool named = false;
        // The whole display name has to be equal apart from ASCII case, so "Name 1.2" does not
        // match "Name". This test comes before the path comparison, which needs further registry
        // reads.
        for (const std::string_view name : display_names) named = named || unicode::ascii_iequals(*display_name, name);
        if (!named || !uninstall_entry_belongs_to(agent_id, exe, environment, root, key)) continue;
        const auto display_version = environment.registry.string_value(root, key, "DisplayVersion");
        if (!display_version) continue;
        if (auto version = normalize_version(*display_version)) {
          return VersionInfo::found(kDesktopTarget, std::move(*version), "windows-uninstall", "application");
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> version_field(const Json& versions, const char* key) {
  const auto value = versions.find(key);
  // ConvertTo-Json writes null for a version the file does not carry; that and any other
  // non-string count as absent.
  if (value == versions.end() || !value->is_string()) return std::nullopt;
  return normalize_version(value->get_ref<const std::string&>());
}

// The executable's version resource, read by Windows PowerShell. PowerShell is
// started only where it exists at an absolute path, so on a system without it
// this step finds nothing.
std::optional<VersionInfo> file_resource_version(const std::filesystem::path& exe) {
  const std::filesystem::path powershell = platform::powershell_path();
  if (!platform::is_absolute_path(powershell.native())) return std::nullopt;
  const auto present = platform::target_metadata(powershell);
  if (!present || !*present) return std::nullopt;
  platform::ProcessCommand command{
      powershell,
      {"-NoLogo", "-NoProfile", "-NonInteractive", "-Command", std::string(kFileVersionScript)},
      platform::Environment::inherited()};
  // Handing the path over in the environment keeps quotes, spaces and dollar signs in it from
  // being parsed as script.
  command.environment.set("TAVRO_VERSION_FILE", exe.string());
  const auto output = platform::run_capture_output(std::move(command));
  if (!output) return std::nullopt;
  const auto versions = parse_json(*output);
  if (!versions || !versions->is_object()) return std::nullopt;
  // The product version is preferred. If it is free text such as "1.2.3 beta", which
  // normalize_version rejects because of the space, the file version is used instead.
  auto version = version_field(*versions, "product");
  if (!version) version = version_field(*versions, "file");
  if (!version) return std::nullopt;
  return VersionInfo::found(kDesktopTarget, std::move(*version), "windows-file", "file");
}

}  // namespace

// The output encoding is set to UTF-8 first because the text is then parsed as JSON. The keys
// "product" and "file" are the ones file_resource_version looks up.
const std::string_view kFileVersionScript =
    "[Console]::OutputEncoding = [Text.UTF8Encoding]::new(); "
    "$v = [Diagnostics.FileVersionInfo]::GetVersionInfo($env:TAVRO_VERSION_FILE); "
    "@{product=$v.ProductVersion;file=$v.FileVersion} | ConvertTo-Json -Compress";

VersionInfo detect_cli_version(const std::optional<std::filesystem::path>& exe, const AgentEnvironment& environment) {
  if (!exe) return VersionInfo::missing(kCliTarget, "not_installed");
  // The extended PATH lets a launcher script find another program that it calls by name.
  platform::ProcessCommand command = command_with_search_path(*exe, environment);
  command.arguments = {"--version"};
  const auto output = platform::run_command_with_timeout(std::move(command), platform::kQueryRunLimits);
  if (!output) return VersionInfo::missing(kCliTarget, platform::outcome_code(output.error()));
  auto version = parse_version_output(output->standard_output);
  // Standard error is examined only when standard output holds no version banner.
  if (!version) version = parse_version_output(output->standard_error);
  if (version) return VersionInfo::found(kCliTarget, std::move(*version), "cli-command", "application");
  // Separates a program that printed something unreadable from one that printed nothing but
  // blanks.
  const bool printed = !unicode::is_blank(output->standard_output) || !unicode::is_blank(output->standard_error);
  return VersionInfo::missing(kCliTarget, printed ? "unrecognized_output" : "empty_output");
}

VersionInfo desktop_not_installed_version(std::string_view agent_id, const std::optional<std::filesystem::path>& exe,
                                          const AgentEnvironment& environment) {
  if (!exe) return VersionInfo::missing(kDesktopTarget, "not_installed");
  return detect_desktop_version(agent_id, *exe, environment);
}

VersionInfo detect_desktop_version(std::string_view agent_id, const std::filesystem::path& exe,
                                   const AgentEnvironment& environment) {
  // Without a parent folder, "resources" would be a relative path, resolved against the working
  // folder.
  if (exe.has_parent_path()) {
    if (auto electron = read_asar_package_version(agent_id, exe.parent_path() / "resources")) return *electron;
  }
  if (auto recorded = read_registry_app_version(agent_id, exe, environment)) return *recorded;
  if (auto resource = file_resource_version(exe)) return *resource;
  return VersionInfo::missing(kDesktopTarget, "metadata_unavailable");
}

std::optional<VersionInfo> read_registry_app_version(std::string_view agent_id, const std::filesystem::path& exe,
                                                     const AgentEnvironment& environment) {
  // The Store package is asked first; Uninstall entries are read only when it gives no version.
  if (auto store = installed_store_package_version(agent_id, exe, environment)) return store;
  return uninstall_entry_version(agent_id, exe, environment);
}

std::optional<std::string> codex_store_version(const std::filesystem::path& path, const AgentEnvironment& environment) {
  auto recorded = read_registry_app_version(kCodexDesktop, path, environment);
  // The registry reading may also come from an Uninstall entry, so the source is tested before the
  // version is passed on as a Store version.
  if (!recorded || recorded->source != "windows-store") return std::nullopt;
  return recorded->version;
}

// A path that cannot be resolved equals nothing, not even itself, so callers treat it as a
// mismatch.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto first = platform::canonical_path(a);
  const auto second = platform::canonical_path(b);
  return first && second && unicode::ascii_iequals(first->native(), second->native());
}

}  // namespace tavro::agents
