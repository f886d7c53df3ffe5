#include "gateway/saved_session_form.h"

#include <array>

namespace tavro::gateway {
namespace {

constexpr std::array<std::string_view, 6> kKeptUserMembers = {"email",    "nickname", "personalAccountEnabled",
                                                              "roleType", "status",   "userId"};

Result<SavedSession> from_object(const Json& value) {
  const auto token = value.find("token");
  const auto user = value.find("user");
  if (token == value.end() || user == value.end() || !token->is_string()) return fail(std::string("not a session"));
  return SavedSession{token->get<std::string>(), *user};
}

Result<SavedSession> from_array(const Json& value) {
  if (value.size() != 2 || !value[0].is_string()) return fail(std::string("not a session"));
  return SavedSession{value[0].get<std::string>(), value[1]};
}

// True when the top-level object names "token" or "user" more than once (the
// reader keeps the last one and would hide it).
bool repeats_session_member(std::string_view text) {
  int tokens = 0;
  int users = 0;
  const auto count = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& name = parsed.get_ref<const std::string&>();
      if (name == "token") ++tokens;
      if (name == "user") ++users;
    }
    return true;
  };
  const Json read = Json::parse(text.begin(), text.end(), count, /*allow_exceptions=*/false);
  return read.is_discarded() || tokens > 1 || users > 1;
}

}  // namespace

Json kept_user_members(const Json& user) {
  Json kept = Json::object();
  if (!user.is_object()) return kept;
  for (const auto name : kKeptUserMembers) {
    if (const auto it = user.find(name); it != user.end()) kept[std::string(name)] = *it;
  }
  return kept;
}

Result<std::string> serialize_saved_session(const GatewaySession& session) {
  Json saved = Json::object();
  saved["token"] = session.token;
  saved["user"] = kept_user_members(session.user);
  return to_compact_json(saved);
}

Result<SavedSession> deserialize_saved_session(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return fail(parsed.error().message());
  if (parsed->is_array()) return from_array(*parsed);
  if (!parsed->is_object()) return fail(std::string("not a session"));
  if (repeats_session_member(text)) return fail(std::string("repeated session member"));
  return from_object(*parsed);
}

}  // namespace tavro::gateway
