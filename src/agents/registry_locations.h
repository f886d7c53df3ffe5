// Where installers record the desktop applications of the agents in the registry.
#pragma once

#include <array>
#include <string_view>

#include "platform/registry.h"

namespace tavro::agents {

// The Store (AppX) package repository, under the current user only: one subkey per
// package, named by its package full name, with the value `PackageRootFolder`.
inline constexpr std::string_view kAppxRepositoryKey =
    "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\Repository\\Packages";
inline constexpr std::string_view kAppxRootFolderValue = "PackageRootFolder";

// Followed by an executable name; its default value names the executable.
inline constexpr std::string_view kAppPathsKeyPrefix = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// One subkey per installed product, the native view first.
inline constexpr std::array<std::string_view, 2> kUninstallKeys = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
};

// The roots that installers write to, the user's first.
inline constexpr std::array<platform::RegistryRoot, 2> kInstallRoots = {platform::RegistryRoot::CurrentUser,
                                                                        platform::RegistryRoot::LocalMachine};

}  // namespace tavro::agents
