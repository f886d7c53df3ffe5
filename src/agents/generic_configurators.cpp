// The configurators that the generic connection preview hands each agent to.
#include "agents/claude_code/claude_code_configurator.h"
#include "agents/claude_desktop/claude_desktop_configurator.h"
#include "agents/codex/codex_configurator.h"
#include "agents/connection_preview.h"
#include "agents/kimi/kimi_configurator.h"

namespace tavro::agents {

const GenericConfigurators& program_configurators() {
  static const GenericConfigurators configurators{
      codex::codex_configurator(),
      &claude_code::configure_claude_code,
      &claude_desktop::configure_claude_desktop,
      &kimi::configure_kimi,
  };
  return configurators;
}

}  // namespace tavro::agents
