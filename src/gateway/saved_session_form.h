// The text form of the saved session: {"token":...,"user":{...}}, compact, the
// user cut to the members worth keeping across restarts.
#pragma once

#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "gateway/session_store.h"

namespace tavro::gateway {

// The kept members of a user object ("email", "nickname", "personalAccountEnabled",
// "roleType", "status", "userId"), each with its value unchanged, null included;
// a user that is not an object keeps nothing.
Json kept_user_members(const Json& user);

// Compact JSON text of the token and the kept members of the user. Fails only for
// text that is not valid UTF-8.
Result<std::string> serialize_saved_session(const GatewaySession& session);

// Reads {"token": string, "user": any} with the two members in any order and
// others ignored, or the array [token, user]. A missing or repeated "token" or
// "user", a token that is not a string, or anything after the one JSON value but
// white space fails. What the user holds is not looked at here.
Result<SavedSession> deserialize_saved_session(std::string_view text);

}  // namespace tavro::gateway
