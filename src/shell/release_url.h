// Where official packages are published: only under
// "/downloads/connect/<platform>/<version>/" on the product's web site, with a
// file name that cannot be read as a path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavro::shell {

// No "/", no encoded slash or backslash ("%2f", "%5c" in any case), and one of the
// endings exactly (case counts). No endings accept nothing.
bool is_safe_installer_file_name(std::string_view file_name, const std::vector<std::string>& endings);

// Exactly "https", the host of `site_origin`, no port but the default, no user,
// password, query or fragment (not even an empty one), the path
// "/downloads/connect/<platform>/<version>/" and a safe file name after it.
bool is_official_release_url(std::string_view url, std::string_view version, std::string_view platform,
                             const std::vector<std::string>& endings, std::string_view site_origin);

}  // namespace tavro::shell
