// Scanning one Codex session file in two reads. The first goes line by line
// and hashes the file as it reads it: the patches that rewrite its non-OpenAI
// session_meta records and the session ids they name. The second hashes it
// again, to tell that nothing changed it meanwhile, and with the patches in
// place, for the hash it will have once patched. A big file is read for each
// pair of jobs at once (see paired_read.h). Only one line and the patches are
// held in memory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "engine/connection_plan.h"
#include "engine/session_lines.h"
#include "platform/files.h"

namespace tavro::engine {

struct SessionScan {
  bool invalid = false;  // a line was not JSON: the file is skipped
  std::vector<ContentPatch> patches;
  std::vector<std::string> session_ids;  // in file order, as often as they occur
  std::string before_hash;
  std::string after_hash;
  // The file's stamp when both reads found the same file (see FileChange::before_stamp).
  std::optional<platform::FileStamp> stamp;
};

// "plan_stale: Session file disappeared" when the file is gone before the
// first read, "plan_stale: Session changed during scan" when it is gone or
// hashes differently in the second (a file skipped as invalid is not read
// again); the errors of hash_regular_file otherwise.
Result<SessionScan> scan_session_file(const std::filesystem::path& path, SessionLineReader& reader);

}  // namespace tavro::engine
