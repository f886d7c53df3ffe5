// Requests of local operations in tests. The request that the shell hands on for
// a payload that names its own home:
// the payload as it came, and its `home` when that is a string that is not blank
// (as the shell takes it), else no home.
#pragma once

#include "agents/local_request.h"
#include "core/json.h"

namespace tavro::testing {

agents::LocalRequest request_of(const Json& payload);

// What a dispatcher was handed, as one value: the request's payload with its
// home (when it has one) as the text the page reads back.
Json handed_on(const agents::LocalRequest& request);

}  // namespace tavro::testing
