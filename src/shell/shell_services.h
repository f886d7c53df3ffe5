// What the commands need of the running program, handed to the router once.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "agents/local_request.h"
#include "config/app_context.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/result.h"
#include "platform/folder_picker.h"
#include "platform/installer_start.h"
#include "platform/opener.h"
#include "platform/release_platform.h"
#include "platform/task_pool.h"
#include "shell/latest_version_fetch.h"
#include "shell/state_registry.h"

namespace tavro::shell {

class AppLifecycle;

// Runs one local operation (other than the latest-version lookup) on the blocking pool.
using LocalDispatcher = std::function<Result<Json>(const std::string& operation, const agents::LocalRequest& request,
                                                   const std::filesystem::path& data_dir)>;
// The installation check before a connection preview.
using InstallationCheck = std::function<Status(const agents::LocalRequest& request)>;
using DataDirResolver = std::function<Result<std::filesystem::path>()>;
// The user's profile folder (the operating system's known folder when unset).
using UserHomeResolver = std::function<Result<std::filesystem::path>()>;

// What the update commands need besides the context's updater settings.
struct UpdaterServices {
  std::string extra_ca_file;                        // a CA trusted besides the system store (test builds)
  const Clock* progress_clock = nullptr;            // paces progress messages; never goes back
  platform::InstallerStarter* installer = nullptr;  // starts the installer of a verified package, or the new version
  std::filesystem::path package_folder;             // where installer programs are written; empty: the temporary folder
  AppLifecycle* lifecycle = nullptr;                // ends or restarts the program after an install
  // What releases are on this system; none: the platform's own (tests name another).
  const platform::ReleasePlatform* release_platform = nullptr;
  // The running program and its arguments after its name: a package that replaces
  // its installation starts the new version with the same arguments.
  std::filesystem::path executable;
  std::vector<std::string> arguments;
};

struct ShellServices {
  const config::AppContext* context = nullptr;
  StateRegistry* registry = nullptr;
  platform::TaskPool* workers = nullptr;   // asynchronous commands
  platform::TaskPool* blocking = nullptr;  // blocking jobs (file and process work)
  DataDirResolver data_dir;
  UserHomeResolver user_home;
  LocalDispatcher dispatch_local;
  InstallationCheck check_agent_installed;
  platform::Opener* opener = nullptr;
  platform::FolderPicker* folder_picker = nullptr;
  std::string site_origin;    // https origin of the product's web site
  std::string alliance_path;  // path of its referral page
  UpdaterServices updater;
  CatalogueSettings catalogues;  // where agents' latest versions are published
};

}  // namespace tavro::shell
