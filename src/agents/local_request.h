// What a local operation is given past the shell: the payload as the page sent
// it, and the agent home the operation works in, resolved once by the shell (the
// payload's own `home` when it is a usable string, else the agent's default home)
// and handed on as a path, never as payload text.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace tavro::agents {

struct LocalRequest {
  Json payload;
  // Nothing when no home was resolved (a request made without the shell).
  std::optional<std::filesystem::path> home;
};

// The request's home as a usable agent home (see validate_data_dir_path); none
// is "invalid_input: home is required".
Result<std::filesystem::path> validated_home(const LocalRequest& request);

}  // namespace tavro::agents
