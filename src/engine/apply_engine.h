// Turning a previewed plan into changed files, all or nothing: under the
// engine's write lock and plan lock and the home lock, the plan is checked
// again and again against the hashes it was previewed from, every target is
// backed up, written and verified, and a failure after the first target was
// touched puts the backup back. A successful answer is remembered, so a
// repeated apply of the same plan (a retried request) answers it again.
//
// Lock order: write_lock, result_lock alone and briefly, plan_lock (held to the
// end, so a preview that ends meanwhile waits to register), the home lock, the
// agent's own file locks, and result_lock again inside plan_lock to store the
// answer.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "engine/connection_plan.h"
#include "engine/engine_context.h"

namespace tavro::engine {

// The operations connection_apply and history_apply (the plan's kind is not
// compared with the operation). Answers {"backupId", "changedFiles" (file changes
// only), "restartRequired": true, "runId" (= backupId), "stats", "warnings"}.
// A failure after the first write answers "operation_rolled_back: <reason>;
// backupId=<id>" once the backup is back, or "restore_required: <reason>;
// <restore's reason>; backupId=<id>" when that failed too.
Result<Json> apply_plan(const EngineContext& context, std::string_view plan_id, const std::filesystem::path& data_dir);

// Why the plan can no longer be applied: older than 900 s, a target outside the
// home or behind a link, a target open elsewhere (or a running agent that
// forbids changing the home), or a target, database or related file that changed since the
// preview.
Status check_plan_current(const EngineContext& context, const ConnectionPlan& plan);

}  // namespace tavro::engine
