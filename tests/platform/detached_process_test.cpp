// A program started to run on by itself: exactly its arguments and its
// environment, nothing to read or write of ours, and reaped by whoever waits.
#include "platform/detached_process.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::filesystem::path script(const TempDir& tmp, const std::string& body) {
  const auto path = tmp / "program";
  write_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(DetachedProcess, GetsExactlyItsArgumentsAndEnvironmentAndIsReapedByTheWaiter) {
  TempDir tmp;
  const auto out = tmp / "out";
  ProcessCommand command{script(tmp, "printf '%s|' \"$@\" > '" + out.string() + "'\nenv >> '" + out.string() + "'\n"),
                         {"web", "two words", "\"quoted\"", ""},
                         Environment()};
  command.environment.set("DSH_HOME", "/home/someone/.dsh");
  auto child = start_detached_process(command);
  ASSERT_TRUE(child) << child.error();
  child->wait();
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(child->id())));
  const std::string recorded = read_file(out);
  EXPECT_EQ(recorded.substr(0, recorded.find('\n')), "web|two words|\"quoted\"||DSH_HOME=/home/someone/.dsh");
  EXPECT_EQ(recorded.find("HOME=/", recorded.find('\n')), std::string::npos) << recorded;
  child->wait();  // a second wait returns at once
}

TEST(DetachedProcess, ARelativeOrMissingProgramIsNotStarted) {
  TempDir tmp;
  EXPECT_EQ(start_detached_process(ProcessCommand{"relative/program", {}, Environment()}).error(),
            "the program path is not absolute");
  auto missing = start_detached_process(ProcessCommand{tmp / "missing", {}, Environment()});
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

}  // namespace
}  // namespace tavro::platform
