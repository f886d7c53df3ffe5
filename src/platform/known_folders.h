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

// The one folder of this user, shared by every instance of the program whatever
// its environment or data directory, that holds the locks of agent homes by
// their identity: in the user's runtime folder (/run/user/<uid>) when that is
// this user's, else in the temporary folder with the user id in its name. It is
// not made here (see ensure_private_directory).
std::filesystem::path user_locks_dir(std::string_view identifier);

}  // namespace tavro::platform
