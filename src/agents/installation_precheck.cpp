#include "agents/installation_precheck.h"

namespace tavro::agents {

Status check_agent_installed(const Json&) { return {}; }

Result<Json> extend_detect_answer(Json answer, const std::filesystem::path&) { return answer; }

}  // namespace tavro::agents
