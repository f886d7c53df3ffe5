// The web view's preferred languages, from the locale environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform {

// LANGUAGE (a ':'-list) first, else LANG; "zh_CN.UTF-8" becomes "zh-CN"; "C" and
// "POSIX" name no language. Empty when nothing names one.
std::vector<std::string> preferred_languages(std::string_view language_list, std::string_view lang);

}  // namespace tavro::platform
