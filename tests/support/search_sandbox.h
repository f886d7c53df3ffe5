// A test's own view of every place the extended search path reads: PATH, the
// package-manager variables and the known folders (HOME, XDG_DATA_HOME), all
// pointed into a temporary directory or unset, so that nothing installed on the
// machine running the tests is found.
#pragma once

#include <sys/stat.h>
#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::testing {

class SearchSandbox {
 public:
  SearchSandbox() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(data());
    env.set("HOME", home().string());
    env.set("XDG_DATA_HOME", data().string());
    env.set("PATH", "");
    for (const char* name : {"PNPM_HOME", "NVM_SYMLINK", "NVM_HOME", "VOLTA_HOME", "SCOOP", "SCOOP_GLOBAL",
                             "LOCALAPPDATA", "ProgramFiles", "ProgramFiles(x86)", "SystemRoot"}) {
      env.unset(name);
    }
  }

  std::filesystem::path home() const { return root / "home"; }
  std::filesystem::path data() const { return root / "data"; }

  // A fake program: a shell script with the execute bit, in a folder made for it.
  static std::filesystem::path write_program(const std::filesystem::path& path, const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  TempDir root;
  ScopedEnv env;
};

}  // namespace tavro::testing
