/*
 * Turns a destination name into an address through a fixed table and hands it to the opener, so a
 * caller chooses among known pages and cannot supply an address. The folder picker's task stands
 * apart from that.
 */
#include "shell/website.h"

#include "core/unicode.h"

namespace tavro::shell {

std::optional<std::string> website_address(std::string_view site_origin, std::string_view alliance_path,
                                           const std::optional<std::string>& destination) {
  // Only an absent destination means home; an empty string matches no entry and is refused.
  const std::string name = destination.value_or("home");
  struct Page {
    std::string_view name, path;
  };
  // Built on each call because the alliance path is an argument. The views in it borrow from the
  // arguments, and the result is copied into a new string.
  const Page pages[] = {
      {"home", ""},
      {"login", "/login"},
      {"register", "/register"},
      {"forgot-password", "/forgot-password"},
      {"privacy-en", "/en/privacy-policy"},
      {"privacy-zh", "/zh/privacy-policy"},
      {"recharge", "/console/billing/recharge"},
      {"alliance", alliance_path},
  };
  for (const auto& page : pages) {
    if (page.name == name) return std::string(site_origin) + std::string(page.path);
  }
  return std::nullopt;
}

Status open_website(platform::Opener& opener, std::string_view site_origin, std::string_view alliance_path,
                    const std::optional<std::string>& destination) {
  auto address = website_address(site_origin, alliance_path, destination);
  if (!address) return fail(std::string("unsupported_website_destination"));
  return opener.open(*address);
}

std::optional<std::string> select_directory_task(platform::FolderPicker& picker) {
  auto chosen = picker.pick_folder();
  if (!chosen) return std::nullopt;
  return unicode::lossy_utf8(*chosen);
}

}  // namespace tavro::shell
