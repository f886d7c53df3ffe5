// A DeepSeek Harness home with real files in a temporary directory, and the
// program's own local operations over it: previews registered with a change
// engine of the test's own, applied and restored through the dispatcher.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agents/dsh/dsh_files.h"
#include "agents/local_dispatcher.h"
#include "core/json.h"
#include "core/result.h"
#include "engine/connection_plan.h"
#include "support/local_request_of.h"
#include "support/program_handlers.h"
#include "support/temp_dir.h"

namespace tavro::testing {

inline constexpr const char* kDshKey = "sk-dsh-live";

// The profile patch that DshHome::payload() connects an empty profile to, and the
// credential file that holds its key.
inline const std::string kDshConnectedProfile =
    "- id: llm-pi-ai\n"
    "  config:\n"
    "    providers:\n"
    "      tavro:\n"
    "        displayName: Tavro\n"
    "        apiKeyEnv: TAVRO_DSH_API_KEY\n"
    "        api: openai-completions\n"
    "        baseURL: https://gateway.test/v1\n"
    "        models:\n"
    "          - id: deepseek-v4\n"
    "            name: DeepSeek V4\n"
    "          - id: deepseek-r2\n";
inline const std::string kDshKeyFile = "version: 1\nrefs:\n  TAVRO_DSH_API_KEY: sk-dsh-live\n";

// A user's own web profile before any connection: a comment, a theme and a
// provider of llm-pi-ai of the user's.
inline std::string dsh_user_web_profile() { return read_test_fixture("agents/dsh/fixtures/web.cordis.patch.yml"); }
// The same without its comment line.
inline std::string dsh_user_web_profile_uncommented() {
  const std::string profile = dsh_user_web_profile();
  return profile.substr(profile.find('\n') + 1);
}

class DshHome {
 public:
  DshHome() {
    std::filesystem::create_directories(tmp_ / "home");
    std::filesystem::create_directories(tmp_ / "data");
    home_ = std::filesystem::canonical(tmp_ / "home");
    data_dir_ = std::filesystem::canonical(tmp_ / "data");
  }

  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  ProgramTable& program() { return program_; }

  std::filesystem::path profile(std::string_view name) const { return agents::dsh::profile_patch_path(home_, name); }
  std::filesystem::path credentials() const { return agents::dsh::credentials_path(home_); }
  std::filesystem::path home_patch() const { return agents::dsh::home_patch_path(home_); }

  // A connection payload: two models, a label for the first.
  Json payload() const {
    return Json{{"agentId", "deepseek-harness"},
                {"home", home_.string()},
                {"apiKey", kDshKey},
                {"model", "deepseek-v4"},
                {"models", {"deepseek-v4", "deepseek-r2"}},
                {"modelLabels", {{"deepseek-v4", "DeepSeek V4"}}}};
  }

  Result<Json> run(const std::string& operation, const Json& payload) {
    return agents::dispatch_local_operation(program_.handlers, operation, testing::request_of(payload), data_dir_);
  }

  Json preview(const Json& payload) {
    auto answer = run("connection_preview", payload);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : Json();
  }
  Json preview() { return preview(payload()); }

  // A copy of the registered plan.
  engine::ConnectionPlan plan(const Json& preview) {
    auto table = program_.engine.plan_lock.lock();
    EXPECT_TRUE(table.ok());
    const engine::ConnectionPlan* plan = table.ok() ? (*table)->find(preview.at("planId").get<std::string>()) : nullptr;
    EXPECT_NE(plan, nullptr);
    return plan != nullptr ? *plan : engine::ConnectionPlan{};
  }

  // Applies the previewed plan; answers the backup id.
  std::string apply(const Json& preview) {
    auto answer = run("connection_apply", Json{{"planId", preview.at("planId")}});
    EXPECT_TRUE(answer) << answer.error();
    return answer ? answer->at("backupId").get<std::string>() : std::string();
  }

  Result<Json> restore(const std::string& backup_id) {
    return run("connection_restore", Json{{"backupId", backup_id}});
  }

 private:
  TempDir tmp_;
  std::filesystem::path home_;
  std::filesystem::path data_dir_;
  ProgramTable program_;
};

// The bytes a plan writes to each of its files, in plan order.
inline std::vector<std::pair<std::filesystem::path, std::string>> planned_files(const engine::ConnectionPlan& plan) {
  std::vector<std::pair<std::filesystem::path, std::string>> files;
  for (const auto& change : plan.files) {
    files.emplace_back(change.path, std::get<engine::WholeContent>(change.content).bytes);
  }
  return files;
}

}  // namespace tavro::testing
