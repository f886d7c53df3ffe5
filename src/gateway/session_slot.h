// The session slot: the one place where the process holds the signed-in session
// (the gateway's token and the user object), behind the session mutex, with its
// saved copy in the session store. Every change of the slot is made here.
//
// A generation counter lets work that started earlier tell, when it comes back,
// whether the session it speaks of is still the held one: it grows at every
// completed sign-in, every sign-out whose removal succeeded, every expiry and
// every drop, and a late expiry, sign-in or re-check commits only when it is
// unchanged. The mutex is held from the first look at the slot until the
// operation returns, store calls included, and never while a request is under way.
//
// The session token never leaves this module towards the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "gateway/gateway.h"
#include "gateway/gateway_error.h"

namespace tavro::gateway {

using SessionGuard = BreakableMutex<SessionState>::Guard;

// The token held when an operation starts, and the generation it travels with.
struct SessionRead {
  std::optional<std::string> token;
  std::uint64_t generation = 0;
};

struct RestoredSession {
  std::optional<GatewaySession> session;
  std::uint64_t generation = 0;
};

// Enters the session mutex; "session_lock" "Cannot access session" once it broke.
Result<SessionGuard, GatewayError> lock_session(Gateway& gateway);

// Reads the saved session into the slot the first time (and again after a failed
// read), retrying a removal that failed earlier; a copy of what is held.
Result<RestoredSession, GatewayError> restore_saved_session(Gateway& gateway);

// Every operation reads the slot once, after its payload passed its checks.
// `logout` signs out first: the saved session is removed and the held one
// dropped before its request is sent with the old token.
Result<SessionRead, GatewayError> session_token_for_operation(Gateway& gateway, std::string_view operation);

// A 401 (or an "AUTH_001"/"401" business code) of a session-checked operation.
// Always an error: "session_expired" (and the session ends) when the request's
// session is still the held one, else "session_changed".
GatewayError on_unauthorized(Gateway& gateway, std::uint64_t request_generation, std::uint16_t status);

// Completes a sign-in from the checked verifyCode data: the token is taken out of
// it, the session saved and held, and the data gains "sessionPersistence".
Result<void, GatewayError> accept_login_session(Gateway& gateway, Json& data, std::uint64_t request_generation);

// The last step of a restore: the held session against the latest profile.
// Yields the user object the page shows, or null.
Result<Json, GatewayError> reconcile_restored_profile(Gateway& gateway, std::uint64_t generation,
                                                      const Result<Json, GatewayError>& profile);

// Ends the held session with the mutex already held; a failed removal of the saved
// copy is kept for the next restore to retry, not reported.
void drop_session_locked(SessionStore& store, SessionState& state);

// False for a user whose "personalAccountEnabled" is false or whose "status" is
// the integer 2 or 3 (written as an integer); true for everything else.
bool is_desktop_account(const Json& user);

}  // namespace tavro::gateway
