// Which reasoning effort a Codex connection sets: the one the page chose, else
// the effort already configured, else the default model's own default; each only
// when the default model's catalog entry offers it.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace tavro::agents::codex {

// The chosen effort: a string that names one of the entry's supported levels.
Result<std::string> validate_reasoning_effort(const Json& chosen, const Json& default_entry);

// The configured effort when the entry supports it.
std::optional<std::string> supported_current_effort(const std::optional<std::string>& current,
                                                    const Json& default_entry);

// The entry's default level when it has one.
std::optional<std::string> model_default_effort(const Json& default_entry);

// The three in order: the payload's `reasoningEffort` when present (and then it
// must be valid), else the supported current effort, else the model's default.
Result<std::optional<std::string>> choose_reasoning_effort(const Json& payload,
                                                           const std::optional<std::string>& current,
                                                           const Json& default_entry);

}  // namespace tavro::agents::codex
