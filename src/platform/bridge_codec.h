// The wire forms of the page bridge: the envelope the page posts for one
// invocation, and the scripts that carry answers and channel messages back.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/base64.h"
#include "platform/desktop.h"

namespace tavro::platform {

// The scheme and origin the program's own page is served from.
inline constexpr std::string_view kPageScheme = "tavro";
inline constexpr std::string_view kPageOrigin = "tavro://localhost";

struct BridgeEnvelope {
  std::uint64_t id = 0;
  std::string command;
  std::variant<Json, RawRequest> args;
  PageHeaders headers;
  std::set<std::uint64_t> channels;  // channel ids the page placed in the arguments
  // Set when the envelope is sound but its arguments are not: the call is then
  // answered with this error instead of being handled.
  std::optional<std::string> args_error;
};

// Reads one posted message. Fails (and the message is dropped unanswered) when it
// is not an envelope or does not carry this process's bridge token.
Result<BridgeEnvelope> decode_envelope(std::string_view message, std::string_view token);

// True for a URI of the program's own page (any path under the page origin).
bool is_own_page_uri(std::string_view uri);

std::string settle_script(std::uint64_t call_id, bool ok, const std::string& text);
std::string channel_message_script(std::uint64_t channel_id, const std::string& json_text);

// The injected bridge script with the token in place.
std::string bridge_script_with_token(std::string_view script_template, std::string_view token);

// The framework's own answer for a command the program does not handle.
std::string unknown_command_error(std::string_view command);

}  // namespace tavro::platform
