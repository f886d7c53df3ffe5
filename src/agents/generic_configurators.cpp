// The configurators that the generic connection preview hands each agent to.
#include "agents/claude_code/claude_code_configurator.h"
#include "agents/connection_preview.h"
#include "agents/kimi/kimi_configurator.h"

namespace tavro::agents {
namespace {

Configurator not_yet(std::string agent) {
  return [agent = std::move(agent)](const ConnectionRequest&, PreviewRecord&) -> Status {
    return fail("unavailable: Connecting " + agent + " is not available in this build");
  };
}

}  // namespace

GenericConfigurators program_configurators(const std::string& gateway_origin) {
  return GenericConfigurators{
      not_yet("Codex"),
      claude_code_configurator(gateway_origin),
      not_yet("Claude Desktop"),
      kimi_configurator(gateway_origin),
  };
}

}  // namespace tavro::agents
