// Reading one member of a JSON value the way every gateway rule does: a value
// that is not an object has no members.
#pragma once

#include <string_view>

#include "core/json.h"

namespace tavro::gateway {

// The member's value, or null when the value is not an object or has no such member.
inline const Json* find_member(const Json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

// A member that is there with a value other than JSON null.
inline const Json* find_value(const Json& value, std::string_view name) {
  const Json* member = find_member(value, name);
  return member != nullptr && !member->is_null() ? member : nullptr;
}

}  // namespace tavro::gateway
