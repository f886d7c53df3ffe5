#include "platform/process_count.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/ids.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

using tavro::testing::TempDir;
using tavro::testing::write_file;

TEST(ProcessCount, CountsRunningProcessesByNameIgnoringAsciiCase) {
  TempDir dir;
  // A name no other process has; a script's process takes the script's file name.
  const std::string name = "tvc" + new_uuid_v4().substr(0, 8);
  const auto program = dir / name;
  // The shell stays (no exec), so the process keeps that name while it sleeps.
  write_file(program, "#!/bin/sh\nsleep 30\n");
  ::chmod(program.c_str(), 0755);
  const std::string upper = "TVC" + name.substr(3);
  const std::array<std::string_view, 2> names{"no-such-program", upper};
  ASSERT_EQ(count_processes_named(names), 0u);

  std::vector<ChildProcess> children;
  for (int i = 0; i < 2; ++i) {
    auto child = spawn_with_output_pipes(ProcessCommand{program, {}, Environment::inherited()});
    ASSERT_TRUE(child) << child.error();
    children.push_back(std::move(child).value());
  }
  // The kernel names the process at its exec, a moment after the spawn returned.
  std::optional<std::uint32_t> count;
  for (int i = 0; i < 200 && count != 2u; ++i) {
    count = count_processes_named(names);
    if (count != 2u) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(count, 2u);
  children.clear();  // killed with their trees
  EXPECT_EQ(count_processes_named(names), 0u);
}

TEST(ProcessCount, ParsesOnlyAnUnsignedDecimalCount) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"0", 0u},
      {"2", 2u},
      {"+3", 3u},
      {"007", 7u},
      {"4294967295", 4294967295u},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"+-1", std::nullopt},
      {"1 2", std::nullopt},
      {" 1", std::nullopt},
      {"1\n", std::nullopt},
      {"4294967296", std::nullopt},
      {"0x1", std::nullopt},
      {"one", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_process_count(c.text), c.expected) << c.text;
}

TEST(ProcessCount, WindowsQueryNamesEveryProgram) {
  const std::array<std::string_view, 3> names{"Codex", "codex", "ChatGPT"};
  const auto arguments = process_count_query_arguments(names);
  const std::vector<std::string> expected{
      "-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
      "@(Get-Process -Name Codex,codex,ChatGPT -ErrorAction SilentlyContinue).Count"};
  EXPECT_EQ(arguments, expected);
}

}  // namespace
}  // namespace tavro::platform
