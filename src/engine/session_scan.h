// Scanning one Codex session file, line by line through an 8 KiB buffer: the
// patches that rewrite its non-OpenAI session_meta records, the session ids
// they name, and the hash the file will have once patched, computed while
// reading. Only one line and the patches are held in memory.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/result.h"
#include "engine/connection_plan.h"
#include "engine/session_lines.h"

namespace tavro::engine {

struct SessionScan {
  bool invalid = false;  // a line was not JSON: the file is skipped
  std::vector<ContentPatch> patches;
  std::set<std::string> session_ids;
  std::string before_hash;
  std::string after_hash;
};

// The file is hashed before and after the scan: "plan_stale: Session file
// disappeared" when it is gone first, "plan_stale: Session changed during scan"
// when it is gone or different after (a file skipped as invalid is not hashed
// again).
Result<SessionScan> scan_session_file(const std::filesystem::path& path, SessionLineReader& reader);

}  // namespace tavro::engine
