// The Codex session-history migration: sessions recorded under another model
// provider stay visible once the provider recorded in each session file and in
// the Codex state databases reads "openai". The preview scans the Codex home and
// registers an ordinary plan of kind "history", which the apply engine applies
// (patches over a stream copy, one transaction per database) and the restore
// engine puts back.
#pragma once

#include <filesystem>

#include "core/json.h"
#include "core/result.h"
#include "engine/engine_context.h"

namespace tavro::engine {

// The operation history_preview of the Codex home `home` (already validated as
// an agent home), given {"includeArchived"}: the PlanPreview of the registered
// plan. `sessions` and, unless includeArchived is the boolean false,
// `archived_sessions` are walked without following links; their .jsonl files are
// scanned in parallel and merged in path order.
Result<Json> preview_history_migration(const EngineContext& context, const Json& payload,
                                       const std::filesystem::path& home);

}  // namespace tavro::engine
