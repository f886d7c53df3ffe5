/*
 * Wires the shell's services to the test's handler table and temporary directories, then sends
 * operations through shell::local_command. connect() chains preview, apply and cancel on top of
 * local(), and planned_files() looks into the engine's plan table directly. The service callbacks
 * read the harness's members, so all calls share one engine and one pair of directories.
 */
#include "support/local_command_harness.h"

#include <gtest/gtest.h>

#include "agents/installation_precheck.h"
#include "agents/local_dispatcher.h"
#include "shell/data_dir_resolution.h"
#include "shell/local_command.h"
#include "shell/updates.h"
#include "support/recording_responder.h"

namespace tavro::testing {

LocalCommandHarness::LocalCommandHarness() {
  registry_.manage(std::make_shared<shell::Updates>());
  services_.registry = &registry_;
  services_.workers = &workers_;
  services_.blocking = &blocking_;
  services_.data_dir = shell::resolve_data_dir_once([this] { return Result<std::filesystem::path>(data_dir_.path()); });
  services_.user_home = [this] { return Result<std::filesystem::path>(user_home_.path()); };
  // Captures this, as the callbacks above do, so the harness must outlive services_ users and stay
  // at its address.
  services_.dispatch_local = [this](const std::string& operation, const agents::LocalRequest& request,
                                    const std::filesystem::path& data_dir) {
    return agents::dispatch_local_operation(program_.handlers, operation, request, data_dir);
  };
  services_.check_agent_installed = [](const agents::LocalRequest& request) {
    return agents::check_agent_installed(request.payload, agents::system_agent_environment());
  };
}

// Throws when something already exists at link. data_dir() goes on returning the direct path, not
// the link.
void LocalCommandHarness::reach_data_dir_through(const std::filesystem::path& link) {
  std::filesystem::create_directory_symlink(data_dir_.path(), link);
  // The path is captured by value because the reference may end with this call, while the callback
  // stays in services_.
  services_.data_dir = shell::resolve_data_dir_once([link] { return Result<std::filesystem::path>(link); });
}

// Each call gets a responder of its own. A failure is passed on as it came; a success is JSON text
// and is parsed.
Result<Json> LocalCommandHarness::local(const std::string& operation, const Json& payload) {
  auto responder = std::make_shared<RecordingResponder>();
  auto answer = shell::local_command(
      services_, make_invocation("local_command", Json{{"operation", operation}, {"payload", payload}}, responder));
  if (!answer) return std::move(answer).failure();
  return Json::parse(*answer);
}

// Copies the bytes while the table is locked, so the result stays valid after the plan is gone. A
// failed lock and an unknown plan both give an empty map.
std::map<std::filesystem::path, std::string> LocalCommandHarness::planned_files(const std::string& plan_id) {
  std::map<std::filesystem::path, std::string> files;
  auto table = program_.engine.plan_lock.lock();
  if (!table) return files;
  const engine::ConnectionPlan* plan = (*table)->find(plan_id);
  if (plan == nullptr) return files;
  for (const auto& change : plan->files) {
    // Changes that hold another kind of content are left out of the map.
    if (const auto* whole = std::get_if<engine::WholeContent>(&change.content)) files[change.path] = whole->bytes;
  }
  return files;
}

Result<LocalCommandHarness::Connection> LocalCommandHarness::connect(const Json& payload) {
  Connection connection;
  TAVRO_ASSIGN(connection.preview, local("connection_preview", payload));
  const std::string plan_id = connection.preview.at("planId").get<std::string>();
  // Has to come before the apply, after which the plan is expected to be gone from the table.
  connection.planned = planned_files(plan_id);
  TAVRO_ASSIGN(connection.apply, local("connection_apply", Json{{"planId", plan_id}}));
  TAVRO_ASSIGN(const Json cancelled, local("connection_cancel", Json{{"planId", plan_id}}));
  // EXPECT_EQ marks the test as failed but does not stop, so the connection is still returned.
  EXPECT_EQ(cancelled.at("cancelled"), false) << "an applied plan is gone";
  return connection;
}

// A missing root gives the same empty map as an empty one. Directories are not listed, so an empty
// subdirectory leaves no trace.
std::map<std::string, std::string> directory_contents(const std::filesystem::path& root) {
  std::map<std::string, std::string> contents;
  if (!std::filesystem::exists(root)) return contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().lexically_relative(root).string();
    // Tested first because is_regular_file follows links. The iterator does not descend into
    // linked directories, so such a link is one entry.
    if (entry.is_symlink()) {
      contents[relative] = "(link)";
    } else if (entry.is_regular_file()) {
      contents[relative] = read_file(entry.path());
    } else if (!entry.is_directory()) {
      contents[relative] = "(other)";
    }
  }
  return contents;
}

}  // namespace tavro::testing
