// The forms of a command's answer: a success is compact JSON text (a unit result is
// null), a failure is the error text, which the bridge hands to the page as a string.
#pragma once

#include <string>

#include "core/json.h"
#include "core/result.h"

namespace tavro::shell {

using CommandAnswer = Result<std::string>;

template <class J>
CommandAnswer answer_json(const Result<J>& result) {
  if (!result) return result.failure();
  return to_compact_json(*result);
}

inline CommandAnswer answer_null() { return std::string("null"); }

}  // namespace tavro::shell
