#include "agents/local_request.h"

#include <string>

#include "core/local_error.h"
#include "formats/agent_home.h"

namespace tavro::agents {

Result<std::filesystem::path> validated_home(const LocalRequest& request) {
  if (!request.home) return fail(local_error("invalid_input", "home is required"));
  return formats::validate_data_dir_path(*request.home);
}

}  // namespace tavro::agents
