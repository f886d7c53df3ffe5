#include "shell/update_key.h"

namespace tavro::shell {

// A release verifies with the production key that the context holds.
void use_update_key_of_build(config::AppContext&) {}

}  // namespace tavro::shell
