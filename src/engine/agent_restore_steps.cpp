#include "engine/agent_restore_steps.h"

#include "engine/config_read.h"

namespace tavro::engine {

Result<std::unique_ptr<HeldAgentLocks>> AgentRestoreSteps::lock_targets(
    const std::optional<std::string>&, std::span<const std::filesystem::path>) const {
  return std::unique_ptr<HeldAgentLocks>();
}

Status AgentRestoreSteps::check_home_before_apply(const std::optional<std::string>&,
                                                 const std::filesystem::path&) const {
  return {};
}

Result<MergeOutcome> AgentRestoreSteps::merge_changed_file(const ChangedTarget&) const {
  return MergeOutcome::cannot_merge();
}

const AgentRestoreSteps& no_agent_restore_steps() {
  static const AgentRestoreSteps steps;
  return steps;
}

Result<std::optional<std::string>> read_backup_copy(const std::filesystem::path& backup_dir,
                                                    const BackupEntry& entry) {
  return read_config_file(backup_dir / entry.backup_name);
}

}  // namespace tavro::engine
