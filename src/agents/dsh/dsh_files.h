// The DeepSeek Harness files that a connection reads and writes, relative to the
// agent's home, and how every one of them is read: inside the home, never
// through a link, bounded in size, and as UTF-8 text.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tavro::agents::dsh {

inline constexpr std::string_view kPatchFileName = "cordis.patch.yml";
inline constexpr std::string_view kProfilesDirName = "profiles";
inline constexpr std::string_view kCredentialsFileName = ".credentials.yaml";

// The profiles in the order in which a connection visits them and lists their changes.
inline constexpr std::string_view kWebProfile = "web";
inline constexpr std::string_view kDesktopProfile = "desktop";
inline constexpr std::string_view kHeadlessProfile = "headless";
inline constexpr std::string_view kAcpProfile = "acp";
inline constexpr std::array<std::string_view, 4> kProfileNames = {kWebProfile, kDesktopProfile, kHeadlessProfile,
                                                                  kAcpProfile};

// <home>/profiles/<profile>/cordis.patch.yml
std::filesystem::path profile_patch_path(const std::filesystem::path& home, std::string_view profile);
// <home>/cordis.patch.yml: read and checked, never written.
std::filesystem::path home_patch_path(const std::filesystem::path& home);
// <home>/.credentials.yaml
std::filesystem::path credentials_path(const std::filesystem::path& home);

// One profile patch as read for a connection.
struct DshProfilePatch {
  std::filesystem::path path;
  std::optional<std::string> content;  // nothing when the file does not exist
  std::string profile;
};

// The target must lie inside the home and reach no link; then the bounded
// configuration read. Nothing when the file does not exist.
Result<std::optional<std::string>> read_dsh_target(const std::filesystem::path& home,
                                                   const std::filesystem::path& target);

// The content as text (the empty text when absent); content that is not UTF-8 is
// refused.
Result<std::string> dsh_text_utf8(const std::optional<std::string>& content);

// The profile patches in profile order. A missing `web` or `desktop` patch is
// listed without content (a connection creates it); a missing `headless` or
// `acp` patch is left out.
Result<std::vector<DshProfilePatch>> read_dsh_profile_patches(const std::filesystem::path& home);

}  // namespace tavro::agents::dsh
