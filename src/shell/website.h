// `open_website` and `select_directory`: the product's web pages in the default
// browser, by destination name only, and the native folder picker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/folder_picker.h"
#include "platform/opener.h"

namespace tavro::shell {

// The page of the web site for a destination name (none means `home`), or nothing
// for a name that is not in the table. Names compare exactly.
std::optional<std::string> website_address(std::string_view site_origin, std::string_view alliance_path,
                                           const std::optional<std::string>& destination);

// Opens the destination's page and answers null, or fails with
// "unsupported_website_destination" (nothing opened) or the opener's error text.
Status open_website(platform::Opener& opener, std::string_view site_origin, std::string_view alliance_path,
                    const std::optional<std::string>& destination);

// The chosen folder's path (invalid UTF-8 replaced), or nothing.
std::optional<std::string> select_directory_task(platform::FolderPicker& picker);

}  // namespace tavro::shell
