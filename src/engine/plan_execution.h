// The second working step of an apply: writing the plan's targets one by one,
// files first and databases after, each checked against the hash it was
// previewed from just before it is written and verified after, with every step
// recorded in the backup's manifest before the target is touched and once it is
// verified. At the first failure it stops; the apply rolls back.
#pragma once

#include <string>

#include "core/local_error.h"
#include "core/result.h"
#include "engine/apply_seams.h"
#include "engine/backup_creation.h"
#include "engine/connection_plan.h"
#include "engine/sqlite.h"

namespace tavro::engine {

// Entry i of the backup belongs to file change i, entry (files + j) to database
// change j. A patched file is written from a stream copy of the current file and
// must hash to its after hash before it replaces the file. A database changes
// inside one BEGIN IMMEDIATE transaction, whose state is recorded in the manifest
// (the database's hash as `afterHash`) as soon as it commits, and is then
// checked with quick_check and checkpointed.
Status execute_plan(const ConnectionPlan& plan, Backup& backup, const ApplySeams& seams = {});

// The first column of the first row of "PRAGMA quick_check", as text.
Result<std::string, SqliteError> quick_check(sqlite::Database& database);

}  // namespace tavro::engine
