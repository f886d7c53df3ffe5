// local_command as the page calls it, on the program's own handler table over a
// change engine of the test's own, with the installation check of the program
// and the agents installed as fakes (see FakeAgents) so that connections pass it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "platform/task_pool.h"
#include "shell/shell_services.h"
#include "shell/state_registry.h"
#include "support/fake_agents.h"
#include "support/program_handlers.h"
#include "support/temp_dir.h"

namespace tavro::testing {

class LocalCommandHarness {
 public:
  LocalCommandHarness();

  // The answer as the page receives it: the JSON value, or the error text.
  Result<Json> local(const std::string& operation, const Json& payload);
  // What the page's connect dialog does: the preview, then the apply of its plan
  // (the cancel that follows changes nothing once the plan is applied). The
  // preview and the apply answer are kept in `preview` and `apply`.
  struct Connection {
    Json preview;
    Json apply;
    std::map<std::filesystem::path, std::string> planned;  // the bytes the plan writes, by path
  };
  Result<Connection> connect(const Json& payload);
  // The bytes a registered plan writes, by path.
  std::map<std::filesystem::path, std::string> planned_files(const std::string& plan_id);

  // From now on the program's data folder is reached through a link at `link`
  // to the harness's own, and resolved the way the program does at start-up.
  void reach_data_dir_through(const std::filesystem::path& link);

  const std::filesystem::path& data_dir() const { return data_dir_.path(); }
  const std::filesystem::path& user_home() const { return user_home_.path(); }
  FakeAgents& installed() { return installed_; }
  ProgramTable& program() { return program_; }

 private:
  FakeAgents installed_;
  TempDir data_dir_;
  TempDir user_home_;
  ProgramTable program_;
  shell::StateRegistry registry_;
  platform::TaskPool workers_{"workers"};
  platform::TaskPool blocking_{"blocking"};
  shell::ShellServices services_;
};

// Every regular file below `root` by its path relative to `root`, with its bytes;
// links and other entries are listed with a marker instead.
std::map<std::string, std::string> directory_contents(const std::filesystem::path& root);

}  // namespace tavro::testing
