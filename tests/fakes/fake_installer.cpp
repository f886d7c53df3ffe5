/*
 * Replaces an installer run with a shell script in a temporary directory. start runs the script
 * with the command it was given, and the script leaves its findings as files beside itself.
 * arguments and package read those files back, so they tell something only after a run.
 */
#include "fakes/fake_installer.h"

#include <sys/stat.h>

#include <sstream>

#include "platform/command_runner.h"

namespace tavro::testing {
namespace {

// The arguments file is emptied at the start of each run, so it lists the latest run only. If
// several arguments name files, the last one copied is what package returns.
constexpr const char* kScript = R"(#!/bin/sh
out=$(dirname "$0")
: > "$out/arguments"
for argument in "$@"; do
  printf '%s\n' "$argument" >> "$out/arguments"
  if [ -f "$argument" ]; then cp "$argument" "$out/package"; fi
done
)";

}  // namespace

FakeInstaller::FakeInstaller() {
  write_file(dir_ / "installer.sh", kScript);
  ::chmod((dir_ / "installer.sh").c_str(), 0700);
}

Result<platform::InstallerOutcome> FakeInstaller::start(const platform::InstallerCommand& command) {
  // Counted before the refusal check, so refused starts count too, and on_start runs for them as
  // well.
  ++starts_;
  if (on_start) on_start();
  if (refusal_) return fail(*refusal_);
  platform::ProcessCommand run;
  run.program = dir_ / "installer.sh";
  run.arguments.push_back(command.program);
  run.arguments.insert(run.arguments.end(), command.arguments.begin(), command.arguments.end());
  const platform::RunLimits limits{std::chrono::seconds(20), std::chrono::milliseconds(200), 65'536};
  if (auto ran = platform::run_command_with_timeout(std::move(run), limits); !ran) {
    return fail("fake installer: " + std::string(platform::outcome_code(ran.error())));
  }
  return outcome_;
}

std::vector<std::string> FakeInstaller::arguments() const {
  std::vector<std::string> lines;
  if (!std::filesystem::exists(dir_ / "arguments")) return lines;
  std::istringstream in(read_file(dir_ / "arguments"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::optional<std::string> FakeInstaller::package() const {
  if (!std::filesystem::exists(dir_ / "package")) return std::nullopt;
  return read_file(dir_ / "package");
}

}  // namespace tavro::testing
