// Older versions kept the session in plain text beside the protected file; start-up
// removes those files.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/result.h"

namespace tavro::gateway {

// "account-session.json", or "account-session.json." + one or more ASCII digits + ".tmp".
bool is_legacy_session_file_name(std::string_view name);

// Deletes every legacy file in `directory`. A missing directory or an already
// deleted file is no failure; a failed deletion is remembered (the last one wins)
// and the walk goes on; a failure to list the directory ends the walk at once.
Result<void, std::error_code> remove_legacy_session_files(const std::filesystem::path& directory);

}  // namespace tavro::gateway
