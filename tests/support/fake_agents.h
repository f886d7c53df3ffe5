// Agents installed for one test only: command-line programs as small shell
// scripts in a folder that is the whole PATH, desktop applications as files in a
// program folder named by LOCALAPPDATA, and every other place the search path
// and the discovery read (the user's folders, the package managers' variables)
// pointed into a temporary directory or unset, so nothing installed on the
// machine running the tests is found.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::testing {

class FakeAgents {
 public:
  FakeAgents();

  // The program `name` on PATH: "#!/bin/sh" and `body`, with the execute bit.
  // Only shell built-ins are on PATH; other programs need their full path.
  std::filesystem::path install_cli(const std::string& name, const std::string& body);
  // A program that answers its version probe.
  std::filesystem::path install_cli(const std::string& name) { return install_cli(name, "echo 'v1.2.3'\n"); }
  // A program that is found but cannot be started (its interpreter is missing).
  std::filesystem::path install_broken_cli(const std::string& name);
  // The agent's desktop executable in the local program folder.
  std::filesystem::path install_desktop(std::string_view agent_id);

  const std::filesystem::path& bin() const { return bin_; }
  const std::filesystem::path& programs() const { return programs_; }

 private:
  TempDir root_;
  ScopedEnv env_;
  std::filesystem::path bin_;
  std::filesystem::path programs_;
};

}  // namespace tavro::testing
