#include "gateway/session_slot.h"

#include "core/unicode.h"
#include "gateway/json_member.h"
#include "gateway/saved_session_form.h"

namespace tavro::gateway {
namespace {

GatewayError store_failure(StoreErrorKind kind, std::string message) {
  return gateway_error(store_error_code(kind), std::move(message));
}

bool is_non_blank_string(const Json* value) {
  return value != nullptr && value->is_string() && !unicode::is_blank(value->get_ref<const std::string&>());
}

Json member_or_null(const Json& value, std::string_view name) {
  const Json* member = find_member(value, name);
  return member != nullptr ? *member : Json(nullptr);
}

bool is_integer(const Json& value, std::uint64_t wanted) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() == wanted;
  return value.is_number_integer() && value.get<std::int64_t>() == static_cast<std::int64_t>(wanted);
}

GatewayError expired(std::uint16_t status) {
  GatewayError error = gateway_error("session_expired", "Session expired", status);
  error.session_expired = true;
  return error;
}

// The user's identity members a held session needs; a saved or signed-in user
// without them cannot be worked with.
bool names_user(const Json& user) {
  return is_non_blank_string(find_member(user, "userId")) && is_non_blank_string(find_member(user, "email"));
}

}  // namespace

bool is_desktop_account(const Json& user) {
  const Json* enabled = find_member(user, "personalAccountEnabled");
  if (enabled != nullptr && enabled->is_boolean() && !enabled->get<bool>()) return false;
  const Json* status = find_member(user, "status");
  return status == nullptr || !(is_integer(*status, 2) || is_integer(*status, 3));
}

Result<SessionGuard, GatewayError> lock_session(Gateway& gateway) {
  auto guard = gateway.session.lock();
  if (!guard) return fail(gateway_error("session_lock", "Cannot access session"));
  return std::move(*guard);
}

void drop_session_locked(SessionStore& store, SessionState& state) {
  const bool cleared = store.clear_session_if_unchanged().ok();
  state.session.reset();
  state.restored = true;
  state.clear_pending = !cleared;
  ++state.generation;
}

Result<RestoredSession, GatewayError> restore_saved_session(Gateway& gateway) {
  TAVRO_ASSIGN(SessionGuard state, lock_session(gateway));
  if (state->clear_pending) state->clear_pending = !gateway.store->clear_session_if_unchanged().ok();

  if (!state->restored) {
    auto loaded = gateway.store->load_session();
    if (!loaded) return fail(store_failure(loaded.error(), "Cannot read the saved session"));
    if (!loaded->has_value()) {
      state->restored = true;
    } else {
      SavedSession& saved = **loaded;
      // Nothing changes: the file stays until a sign-in replaces it or a sign-out empties it.
      if (!names_user(saved.user) || unicode::is_blank(saved.token)) {
        return fail(gateway_error("session_store_corrupt", "Invalid saved session"));
      }
      if (!is_desktop_account(saved.user)) {
        drop_session_locked(*gateway.store, *state);
      } else {
        state->session = GatewaySession{std::move(saved.token), kept_user_members(saved.user)};
        state->restored = true;
      }
    }
  }
  return RestoredSession{state->session, state->generation};
}

Result<SessionRead, GatewayError> session_token_for_operation(Gateway& gateway, std::string_view operation) {
  TAVRO_ASSIGN(SessionGuard state, lock_session(gateway));
  SessionRead read;
  if (state->session) read.token = state->session->token;
  read.generation = state->generation;

  if (operation == "logout") {
    // Signed out here, before the request: a gateway that never answers cannot
    // keep the user signed in.
    if (!gateway.store->clear_session_if_unchanged()) {
      return fail(gateway_error("session_store_clear", "Cannot remove the saved session"));
    }
    state->session.reset();
    state->restored = true;
    state->clear_pending = false;
    ++state->generation;
  }
  return read;
}

GatewayError on_unauthorized(Gateway& gateway, std::uint64_t request_generation, std::uint16_t status) {
  auto state = lock_session(gateway);
  if (!state) return std::move(state).error();
  if ((*state)->generation != request_generation || !(*state)->session) {
    return gateway_error("session_changed", "The session has changed");
  }
  drop_session_locked(*gateway.store, **state);
  return expired(status);
}

Result<void, GatewayError> accept_login_session(Gateway& gateway, Json& data, std::uint64_t request_generation) {
  Json* session = data.is_object() && data.contains("session") ? &data["session"] : nullptr;
  if (session == nullptr || !session->is_object()) {
    return fail(gateway_error("contract_error", "Missing authenticated session token"));
  }
  Json token = member_or_null(*session, "token");
  session->erase("token");
  if (!is_non_blank_string(&token)) return fail(gateway_error("contract_error", "Missing authenticated session token"));

  const Json* enabled = find_member(*session, "personalAccountEnabled");
  const Json user = member_or_null(*session, "user");
  if ((enabled != nullptr && enabled->is_boolean() && !enabled->get<bool>()) || !is_desktop_account(user)) {
    return fail(gateway_error("unsupported_enterprise", "This account cannot use the desktop workspace"));
  }
  if (!names_user(user)) return fail(gateway_error("contract_error", "Invalid authenticated profile"));

  TAVRO_ASSIGN(SessionGuard state, lock_session(gateway));
  if (state->generation != request_generation) {
    return fail(gateway_error("session_changed", "Session changed during login; start again"));
  }
  GatewaySession signed_in{token.get<std::string>(), user};
  if (auto saved = gateway.store->save_session_always(signed_in); !saved) {
    return fail(store_failure(saved.error(), "Cannot save the session"));
  }
  state->session = std::move(signed_in);
  state->restored = true;
  state->clear_pending = false;
  ++state->generation;
  data["sessionPersistence"] = gateway.store->session_store_backend_name();
  return {};
}

Result<Json, GatewayError> reconcile_restored_profile(Gateway& gateway, std::uint64_t generation,
                                                      const Result<Json, GatewayError>& profile) {
  TAVRO_ASSIGN(SessionGuard state, lock_session(gateway));
  if (state->generation != generation) return state->session ? state->session->user : Json(nullptr);
  if (!state->session) return Json(nullptr);
  // A profile that could not be had changes nothing: the user stays as held.
  if (!profile) return state->session->user;

  const Json& latest = *profile;
  GatewaySession& held = *state->session;
  if (!is_desktop_account(latest) || member_or_null(latest, "userId") != member_or_null(held.user, "userId")) {
    drop_session_locked(*gateway.store, *state);
    return Json(nullptr);
  }
  if (held.user != latest) {
    // Kept in memory whether or not the file could follow.
    (void)gateway.store->save_session_if_unchanged(GatewaySession{held.token, latest});
    held.user = latest;
  }
  return latest;
}

}  // namespace tavro::gateway
