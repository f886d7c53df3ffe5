// Disconnecting DeepSeek Harness from files that the agent or the user edited
// after the connection: when everything the connection wrote is still exactly
// as applied, only those parts go back to what the backup held and the user's
// later edits stay; when the managed parts themselves were changed, the restore
// is answered with a conflict.
//
// Each check answers the text to write instead of the backup copy, nothing when
// the backup copy may go back as it is (the file means what the apply wrote, or
// what the backup holds), or an error; a conflict is "restore_conflict: ...".
// Neither check touches a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "engine/agent_steps.h"

namespace tavro::agents::dsh {

// A profile patch. `backup` is the patch before the connection (nothing when it
// did not exist), `current` the patch now, `applied_hash` the SHA-256 hex of what
// the apply wrote. On the headless patch the connection may have added the
// `credentials` entry too.
Result<std::optional<std::string>> check_dsh_profile_restore(const std::optional<std::string>& backup,
                                                             std::string_view current, std::string_view applied_hash,
                                                             bool headless, std::string_view gateway_origin);

// The credential file: the program's reference is put back as the backup had it
// (or removed); every other reference the agent added since stays.
Result<std::optional<std::string>> check_dsh_credentials_restore(const std::optional<std::string>& backup,
                                                                 std::string_view current,
                                                                 std::string_view applied_hash);

// The restore step for a changed file of a DeepSeek Harness backup: the
// credential file and the profile patches are claimed, everything else (another
// agent, another file) is not (nothing).
std::optional<Result<engine::MergeOutcome>> merge_dsh_changed_file(const engine::ChangedTarget& target,
                                                                   std::string_view gateway_origin);

}  // namespace tavro::agents::dsh
