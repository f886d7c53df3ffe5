#include "engine/agent_steps.h"

#include "engine/config_read.h"

namespace tavro::engine {

std::vector<std::filesystem::path> AgentSteps::apply_lock_targets(const ConnectionPlan&) const { return {}; }

Result<std::unique_ptr<HeldAgentLocks>> AgentSteps::lock_targets(const std::optional<std::string>&,
                                                                 std::span<const std::filesystem::path>) const {
  return std::unique_ptr<HeldAgentLocks>();
}

Status AgentSteps::check_home_before_apply(const std::optional<std::string>&, const std::filesystem::path&) const {
  return {};
}

std::optional<std::string> AgentSteps::applied_copy_name(const ConnectionPlan&, const FileChange&) const {
  return std::nullopt;
}

Result<MergeOutcome> AgentSteps::merge_changed_file(const ChangedTarget&) const { return MergeOutcome::cannot_merge(); }

std::optional<std::string_view> AgentSteps::connection_scope(std::string_view) const { return std::nullopt; }

const AgentSteps& no_agent_steps() {
  static const AgentSteps steps;
  return steps;
}

Result<std::optional<std::string>> read_backup_copy(const std::filesystem::path& backup_dir, const BackupEntry& entry) {
  return read_config_file(backup_dir / entry.backup_name);
}

}  // namespace tavro::engine
