// Which reasoning levels Codex accepts for a model and which is its default,
// from what the page sent for the model, then from the model catalogue that the
// installed Codex prints, then from a fixed table of known models.
#pragma once

#include <optional>
#include <string_view>

#include "agents/agent_environment.h"
#include "core/json.h"
#include "core/result.h"

namespace tavro::agents::codex {

// The payload's `entries` (at most 4096) answered as an object from each entry's
// `id`, exactly as sent, to its capability ({"default": level or null, "levels":
// [...]}) or null. The Codex catalogue is read once per request.
Result<Json> codex_reasoning_capabilities(const Json& payload, const AgentEnvironment& environment);

// The capability of a request entry or catalogue model; nothing when it carries no
// level list (`levels`, else `supported_reasoning_levels`, must be an array).
std::optional<Json> reasoning_levels_from_model(const Json& model);

// The capability of a slug in the fixed table, or null.
Json builtin_reasoning_levels(std::string_view slug);

// The canonical levels, in canonical order, that the array names as strings or as
// objects' `effort`.
Json known_levels_in(const Json& array);

// The catalogue that `codex debug models --bundled` prints, run with an empty
// Codex home of its own and without API keys; nothing when Codex is not found,
// fails, is slow or prints no JSON.
std::optional<Json> codex_catalog_models(const AgentEnvironment& environment);

}  // namespace tavro::agents::codex
