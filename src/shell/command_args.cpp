/*
 * Reads named arguments out of an invocation and words the errors for those that do not fit. The
 * constructor keeps a pointer to the argument object, find looks a key up in it, and the public
 * readers add their own rule on absence, null and type. Errors name the command, the key and at
 * most the JSON type found.
 */
#include "shell/command_args.h"

#include <charconv>

namespace tavro::shell {
namespace {

// The JSON type of a value, never the value itself (arguments may carry secrets).
std::string_view type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "value";
  }
}

}  // namespace

// For example, key `count` of command `test_progress` gives: invalid args `count` for command
// `test_progress`: expected a count up to 100000.
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

std::string state_not_managed_error(std::string_view command, std::string_view field) {
  std::string text = "state not managed for field `";
  text.append(field).append("` on command `").append(command).append("`");
  return text;
}

CommandArgs::CommandArgs(std::string_view command, const platform::Invocation& invocation)
    : command_(command), responder_(invocation.responder) {
  // The pointer leads into the invocation, which must therefore outlive this object. A raw body or
  // a JSON array leaves it null, and then each required key reads as missing.
  if (const Json* json = std::get_if<Json>(&invocation.args); json != nullptr && json->is_object()) {
    object_ = json;
  }
}

// A null pointer means absent; a key that is present with JSON null gives a pointer to that null,
// and the callers tell the two apart.
const Json* CommandArgs::find(std::string_view key) const {
  if (object_ == nullptr) return nullptr;
  auto it = object_->find(key);
  return it == object_->end() ? nullptr : &*it;
}

Result<Json> CommandArgs::required_value(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return fail(argument_error(command_, key, "missing required key " + std::string(key)));
  return *value;
}

Result<std::string> CommandArgs::required_string(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return fail(argument_error(command_, key, "missing required key " + std::string(key)));
  // Null is not taken for absent here: it fails with "invalid type: null, expected a string".
  if (!value->is_string()) {
    return fail(
        argument_error(command_, key, "invalid type: " + std::string(type_name(*value)) + ", expected a string"));
  }
  return value->get<std::string>();
}

Result<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) {
    return fail(
        argument_error(command_, key, "invalid type: " + std::string(type_name(*value)) + ", expected a string"));
  }
  return std::optional<std::string>(value->get<std::string>());
}

// A channel arrives as a string: the prefix, then the channel's decimal number. Text in another
// form and a number the responder does not know both fall through to the same type error at the
// end.
Result<std::shared_ptr<platform::ProgressChannel>> CommandArgs::required_channel(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return fail(argument_error(command_, key, "missing required key " + std::string(key)));
  const std::string_view prefix = platform::kChannelPrefix;
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    std::uint64_t id = 0;
    if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0) {
      const char* begin = text.data() + prefix.size();
      const char* end = text.data() + text.size();
      auto [ptr, ec] = std::from_chars(begin, end, id);
      // The digits must reach the end of the text: "12x" stops at the x and is refused, and a
      // number too large for 64 bits sets an error code.
      if (ec == std::errc() && ptr == end) {
        if (auto channel = responder_->channel(id)) return channel;
      }
    }
  }
  return fail(
      argument_error(command_, key, "invalid type: " + std::string(type_name(*value)) + ", expected a channel"));
}

}  // namespace tavro::shell
