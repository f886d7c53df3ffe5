// DeepSeek Harness's part in an apply and a restore: its lock files over every
// file it shares with the program, its home-level patch checked just before an
// apply writes, and the restore of its credential file and profile patches that
// keeps what the agent or the user changed since.
#pragma once

#include <string>

#include "engine/agent_steps.h"

namespace tavro::agents::dsh {

class DshAgentSteps final : public engine::AgentSteps {
 public:
  // `gateway_origin`: the gateway's https origin, as the connection writes it.
  explicit DshAgentSteps(std::string gateway_origin) : gateway_origin_(std::move(gateway_origin)) {}

  // Every file of the plan, the home-level patch and every related file.
  std::vector<std::filesystem::path> apply_lock_targets(const engine::ConnectionPlan& plan) const override;
  Result<std::unique_ptr<engine::HeldAgentLocks>> lock_targets(
      const std::optional<std::string>& agent_id, std::span<const std::filesystem::path> targets) const override;
  Status check_home_before_apply(const std::optional<std::string>& agent_id,
                                 const std::filesystem::path& home) const override;
  Result<engine::MergeOutcome> merge_changed_file(const engine::ChangedTarget& target) const override;

 private:
  std::string gateway_origin_;
};

}  // namespace tavro::agents::dsh
