// Reading the members of a local operation's payload.
#pragma once

#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace tavro {

// The member `field` of the payload object: a string that is not blank once
// Unicode white space is trimmed from both ends, returned as given (untrimmed).
// Missing, not a string, or blank: "invalid_input: <field> is required".
Result<std::string> required_payload_str(const Json& payload, std::string_view field);

}  // namespace tavro
