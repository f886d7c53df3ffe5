// Keeping previewed plans and answering the page about them. A preview's last
// step hands its plan to register_plan, whose answer is the preview's answer.
#pragma once

#include <span>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "engine/change_engine.h"
#include "engine/connection_plan.h"

namespace tavro::engine {

// A new connection plan of the agent over these file changes: a fresh id, the
// kind "connection", no database changes, `changedFiles` counted from the files,
// created now on the engine's clock.
ConnectionPlan new_connection_plan(const ChangeEngine& engine, const std::filesystem::path& home, std::string agent_id,
                                   std::vector<FileChange> files, std::vector<RelatedFile> related_files,
                                   std::vector<std::string> warnings);

// Marks every change whose new content holds `api_key` as holding a credential.
void mark_credential_changes(std::vector<FileChange>& changes, std::string_view api_key);

// Stores the plan (the engine takes it over) and answers its PlanPreview:
// agentId (null without an agent), changes, home, kind, planId, stats, warnings.
// Plans of 900 or more whole seconds are dropped first; a table that still holds
// 32 plans refuses the new one with "too_many_plans: Close old previews and retry".
Result<Json> register_plan(ChangeEngine& engine, ConnectionPlan plan);

// The operation connection_cancel: removes the plan of that id (exact text), if
// any, and answers {"cancelled": bool, "planId": the id as given}. Waits for a
// running apply, restore or disconnect. Stored apply results stay.
Result<Json> cancel_plan(ChangeEngine& engine, std::string_view plan_id);

// The PlanPreview of a plan, without storing it.
Json plan_preview(const ConnectionPlan& plan);

// The change items shown to the page, each {after, before, kind, path}: one per
// file change ("create" without a before hash, else "update"), then one per
// database change ("database").
Json preview_changes(std::span<const FileChange> files, std::span<const DatabaseChange> databases);

}  // namespace tavro::engine
