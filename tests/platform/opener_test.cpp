#include "platform/opener.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavro::platform {
namespace {

// Puts a fake `xdg-open` first on PATH for the test's duration.
class FakeOpenerOnPath : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    testing::write_file(dir_ / "xdg-open",
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (dir_ / "args").string() +
                            ".tmp\"\nmv \"" + (dir_ / "args").string() + ".tmp\" \"" + (dir_ / "args").string() + "\"\n");
    chmod((dir_ / "xdg-open").c_str(), 0755);
    setenv("PATH", (dir_.path().string() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  std::string wait_for_args() {
    for (int i = 0; i < 500 && !std::filesystem::exists(dir_ / "args"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return testing::read_file(dir_ / "args");
  }

  testing::TempDir dir_;
  std::string saved_path_;
};

TEST_F(FakeOpenerOnPath, TheTargetIsOneArgumentNeverAShellString) {
  ASSERT_TRUE(system_opener().open("https://tavro.example/a b;$(touch x)").ok());
  EXPECT_EQ(wait_for_args(), "https://tavro.example/a b;$(touch x)\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
}

TEST(StartDetached, AMissingProgramIsAnErrorWithText) {
  auto status = start_detached("tavro-no-such-program", {});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().rfind("tavro-no-such-program could not be started: ", 0), 0u);
}

}  // namespace
}  // namespace tavro::platform
