// Whether Codex is routed to the gateway. Two forms count as connected: the
// keep-login form (the program's own provider table carries the key and the
// ChatGPT login stays) and the API-key form (the built-in provider with the
// gateway address and an API-key sign-in in `auth.json`).
#pragma once

#include <filesystem>
#include <string_view>

#include "agents/route_reading.h"
#include "core/result.h"

namespace tavro::agents::codex {

struct CodexReading {
  RouteReading route;            // with the effective model and reasoning effort
  bool preserve_login = false;   // the keep-login form is the connected form
  bool login_available = false;  // auth.json holds a usable ChatGPT login
};

// Reads `config.toml` and `auth.json` of the home. A missing file, text that is
// not UTF-8 or not TOML, and a failing profile check read as not connected;
// only a refused read of either file is an error.
Result<CodexReading> read_codex_route(const std::filesystem::path& home, std::string_view gateway_origin);

}  // namespace tavro::agents::codex
