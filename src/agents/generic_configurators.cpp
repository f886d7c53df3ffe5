// The configurators that the generic connection preview hands each agent to.
#include "agents/claude_desktop/configurator.h"
#include "agents/codex/codex_configurator.h"
#include "agents/connection_preview.h"

namespace tavro::agents {
namespace {

Configurator not_yet(std::string agent) {
  return [agent = std::move(agent)](const ConnectionRequest&, PreviewRecord&) -> Status {
    return fail("unavailable: Connecting " + agent + " is not available in this build");
  };
}

}  // namespace

const GenericConfigurators& program_configurators() {
  static const GenericConfigurators configurators{
      codex::codex_configurator(),
      not_yet("Claude Code"),
      &configure_claude_desktop,
      not_yet("Kimi Code"),
  };
  return configurators;
}

}  // namespace tavro::agents
