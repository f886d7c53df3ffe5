// The configurator of `codex-cli` and `codex-desktop` (one shared home): it
// rewrites `config.toml` in place so that Codex reaches the gateway, writes the
// model catalog `tavro-models.json` and, in API-key mode, switches `auth.json`
// to the chosen key.
#pragma once

#include <string>
#include <string_view>

#include "agents/connection_preview.h"

namespace tavro::agents::codex {

// Records the changes in the order tavro-models.json, config.toml, auth.json,
// and the warnings in the order they arise; writes nothing.
Status configure_codex(const ConnectionRequest& request, PreviewRecord& record, std::string_view gateway_origin);

// The configurator for the gateway of the request.
Configurator codex_configurator();

}  // namespace tavro::agents::codex
