// The home-level patch (<home>/cordis.patch.yml) applies on top of every
// profile. The program never changes it, but it must not override what a
// connection sets: it may neither configure nor disable `llm-pi-ai`, nor turn
// off the native credential store, nor route `tavro` through a provider plugin.
// Checked at detection and preview, and again by the apply engine once it holds
// the file locks.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace tavro::agents::dsh {

// Checks the home-level patch's content; a missing patch passes.
Status check_dsh_home_patch(const std::optional<std::string>& content);

// Reads <home>/cordis.patch.yml (inside the home, no links) and checks it.
Status verify_dsh_home_patch(const std::filesystem::path& home);

}  // namespace tavro::agents::dsh
