// The system prompt that every entry of the Codex model catalog carries: how a
// coding agent that works in the user's terminal goes about its tasks. Its text
// is the Markdown file codex_instructions.md beside this header, embedded at
// build time.
#pragma once

#include <string_view>

namespace tavro::agents::codex {

// Kept well below 30,000 bytes: 128 catalog entries with it stay under the
// 4 MiB limit of a configuration file.
std::string_view codex_base_instructions();

}  // namespace tavro::agents::codex
