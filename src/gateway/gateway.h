// The gateway state: the HTTP client, the session store and the session slot.
// Built once by the setup hook and registered as managed state; the gateway-family
// commands read it. Every gateway request of the process goes through its client.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/breakable_mutex.h"
#include "core/result.h"
#include "gateway/session_state.h"
#include "gateway/session_store.h"
#include "platform/http_client.h"

namespace tavro::gateway {

inline constexpr std::string_view kGatewayUserAgent = "TavroDesktop/1.0";

// Where the gateway is and how long its requests may take. The shell passes the
// build settings; tests pass their own fake and shorter limits.
struct GatewaySettings {
  std::string origin;         // https origin
  std::string extra_ca_file;  // trusted besides the system store; empty in a release build
  std::chrono::milliseconds total_timeout{std::chrono::seconds(35)};
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds profile_timeout{std::chrono::seconds(6)};  // replaces the total limit for `profile`
};

struct Gateway {
  std::unique_ptr<platform::HttpClient> client;
  std::unique_ptr<SessionStore> store;
  // The session mutex over the slot: no session, generation 0, unrestored at first.
  BreakableMutex<SessionState> session{"session_lock"};
  std::chrono::milliseconds profile_timeout{std::chrono::seconds(6)};
};

// Fails with "static HTTP client configuration" when the client cannot be built
// from the settings (an origin that is not https, an unreadable extra CA file).
Result<std::shared_ptr<Gateway>> build_gateway(const GatewaySettings& settings, std::unique_ptr<SessionStore> store);

}  // namespace tavro::gateway
