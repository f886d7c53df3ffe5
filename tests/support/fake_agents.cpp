/*
 * Sets up a temporary folder tree and points the environment at it, then places shell scripts and
 * dummy executables where the agent search looks for them.
 */
#include "support/fake_agents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "agents/desktop_discovery.h"

namespace tavro::testing {
namespace {

std::filesystem::path write_program(const std::filesystem::path& path, const std::string& text) {
  write_file(path, text);
  ::chmod(path.c_str(), 0755);
  return path;
}

}  // namespace

FakeAgents::FakeAgents() : bin_(root_ / "bin"), programs_(root_ / "local") {
  // The folders are made before the variables name them; root_ is declared ahead of the paths
  // built from it.
  for (const auto& folder : {bin_, programs_, root_ / "home", root_ / "data"})
    std::filesystem::create_directories(folder);
  env_.set("PATH", bin_.string());
  env_.set("HOME", (root_ / "home").string());
  env_.set("XDG_DATA_HOME", (root_ / "data").string());
  env_.set("LOCALAPPDATA", programs_.string());
  for (const char* name : {"PNPM_HOME", "NVM_SYMLINK", "NVM_HOME", "VOLTA_HOME", "SCOOP", "SCOOP_GLOBAL",
                           "ProgramFiles", "ProgramFiles(x86)", "SystemRoot"}) {
    env_.unset(name);
  }
}

std::filesystem::path FakeAgents::install_cli(const std::string& name, const std::string& body) {
  return write_program(bin_ / name, "#!/bin/sh\n" + body);
}

std::filesystem::path FakeAgents::install_broken_cli(const std::string& name) {
  // The file exists and is executable, but starting it fails because the interpreter in its first
  // line does not exist. The echo line never runs.
  return write_program(bin_ / name, "#!" + (root_ / "no-such-shell").string() + "\necho 'v1.2.3'\n");
}

std::filesystem::path FakeAgents::install_desktop(std::string_view agent_id) {
  const auto names = agents::agent_display_names(agent_id);
  const auto exes = agents::agent_exe_names(agent_id);
  EXPECT_FALSE(names.empty() || exes.empty()) << agent_id << " has no desktop application";
  // The expectation above only records a failure and goes on, so this return keeps front() from
  // being called on an empty list.
  if (names.empty() || exes.empty()) return {};
  const std::filesystem::path exe = programs_ / std::string(names.front()) / std::string(exes.front());
  std::filesystem::create_directories(exe.parent_path());
  write_file(exe, "MZ");
  return exe;
}

}  // namespace tavro::testing
