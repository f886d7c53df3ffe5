// The version that an Electron application's own package description names:
// resources/app/package.json, or the package.json inside resources/app.asar. A
// description counts only when its `name` or `productName` is one of the agent's.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "agents/version_info.h"
#include "core/json.h"

namespace tavro::agents {

// The names (compared ignoring ASCII case) under which the agent's Electron
// package is published; empty for other agents.
std::span<const std::string_view> electron_package_names(std::string_view agent_id);

// The normalised `version` of a description whose `name`, else `productName`, is
// one of the agent's names; nothing otherwise.
std::optional<std::string> electron_package_version(std::string_view agent_id, const Json& document);

// The "electron-package" record from resources/app/package.json, else the
// "electron-asar" record from resources/app.asar; nothing when neither answers.
std::optional<VersionInfo> read_asar_package_version(std::string_view agent_id, const std::filesystem::path& resources);

}  // namespace tavro::agents
