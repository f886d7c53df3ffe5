#include "agents/codex/codex_instructions.h"

#include "codex_instructions_text.h"

namespace tavro::agents::codex {

std::string_view codex_base_instructions() { return kCodexInstructions; }

}  // namespace tavro::agents::codex
