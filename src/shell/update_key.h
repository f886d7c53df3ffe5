// The key that verifies update packages. A release build keeps the context's
// production key; a test build may name, as a build setting, a public-key file
// that a test fixture makes at test time, whose key then replaces it.
#pragma once

#include "config/app_context.h"

namespace tavro::shell {

void use_update_key_of_build(config::AppContext& context);

}  // namespace tavro::shell
