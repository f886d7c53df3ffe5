// The user's known folders and the program's data directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tavro::platform {

// The user's profile folder (the home directory).
Result<std::filesystem::path> profile_dir();
// The roaming application-data folder.
Result<std::filesystem::path> roaming_app_data_dir();
// The local application-data folder.
Result<std::filesystem::path> local_app_data_dir();

// The application data directory: the roaming application-data folder joined with
// the application identifier. It is not created here.
Result<std::filesystem::path> app_data_dir(std::string_view identifier);

}  // namespace tavro::platform
