#include "shell/release_url.h"

#include "core/unicode.h"
#include "platform/https_url.h"

namespace tavro::shell {
namespace {

constexpr std::uint16_t kDefaultHttpsPort = 443;

}  // namespace

bool is_safe_installer_file_name(std::string_view file_name, const std::vector<std::string>& endings) {
  if (file_name.find('/') != std::string_view::npos) return false;
  const std::string lower = unicode::ascii_lower(file_name);
  if (lower.find("%2f") != std::string::npos || lower.find("%5c") != std::string::npos) return false;
  for (const auto& ending : endings) {
    if (file_name.ends_with(ending)) return true;
  }
  return false;
}

bool is_official_release_url(std::string_view url, std::string_view version, std::string_view platform,
                             const std::vector<std::string>& endings, std::string_view site_origin) {
  // The parser reads the scheme without regard to case; the rule wants it exact.
  if (!url.starts_with("https://")) return false;
  const auto site = platform::parse_https_origin(site_origin);
  const auto parsed = platform::parse_https_url(url);  // refuses user names and passwords
  if (!site || !parsed) return false;
  if (parsed->host != site->host) return false;
  if (parsed->port && *parsed->port != kDefaultHttpsPort) return false;
  if (parsed->query || parsed->fragment) return false;
  std::string folder = "/downloads/connect/";
  folder.append(platform).append("/").append(version).append("/");
  if (!parsed->path.starts_with(folder)) return false;
  return is_safe_installer_file_name(std::string_view(parsed->path).substr(folder.size()), endings);
}

}  // namespace tavro::shell
