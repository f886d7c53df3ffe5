// What keeps an agent's home and the user's secrets safe when the page drives
// a connection through local_command on the program's own handler table: the
// program's data folder behind a link, the home lock between instances, the
// modes of the files it writes, the temporary files a crash leaves, and homes
// that are not what they say.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "support/local_command_harness.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::agents {
namespace {

using testing::directory_contents;
using testing::LocalCommandHarness;
using testing::read_file;
using testing::write_file;

// Compared in full, code and message together, so rewording the error means changing this text
// too.
const std::string kBusy = "operation_busy: Another Tavro process is changing this data directory";
// The name is .tavro-, a UUID and .tmp. The cleanup test sets it against .tavro-notes.tmp, which
// has the same ends but no UUID and must survive.
const std::string kLeftover = ".tavro-5f0c6c3e-2b8e-4e0b-9f3a-6d1b7f2a9c11.tmp";

using testing::permissions_of;

// Without this, values from the shell that runs the tests would be visible to the code under test
// and could change what it finds.
void clear_agent_variables(testing::ScopedEnv& env) {
  for (const char* name : {"OPENAI_BASE_URL", "OPENAI_API_KEY", "CODEX_API_KEY", "CODEX_HOME", "ANTHROPIC_API_KEY",
                           "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL"}) {
    env.unset(name);
  }
}

// One payload serves preview, detection and disconnection alike. The key sk-live is the marker
// that the file mode test searches for in the written files.
Json connection(const std::string& agent, const std::filesystem::path& home) {
  return Json{{"agentId", agent}, {"home", home.string()}, {"model", "m1"}, {"models", {"m1"}}, {"apiKey", "sk-live"}};
}

Json ok(LocalCommandHarness& harness, const std::string& operation, const Json& payload) {
  auto answer = harness.local(operation, payload);
  EXPECT_TRUE(answer.ok()) << operation << ": " << answer.error();
  return answer.ok() ? *answer : Json::object();
}

// Success gives the plain text "ok", so a call that should have been refused fails the comparison
// with a readable message.
std::string error_of(LocalCommandHarness& harness, const std::string& operation, const Json& payload) {
  auto answer = harness.local(operation, payload);
  return answer.ok() ? "ok" : answer.error();
}

class HomeSafety : public ::testing::Test {
 protected:
  HomeSafety() {
    clear_agent_variables(env_);
    harness_.installed().install_cli("claude");
    harness_.installed().install_cli("codex");
  }

  // Can be called again for the same name, since create_directories accepts a folder that exists.
  // The folder has to be there before canonical resolves it.
  std::filesystem::path home(const std::string& name) const {
    std::filesystem::create_directories(harness_.user_home() / name);
    return std::filesystem::canonical(harness_.user_home() / name);
  }

  testing::ScopedEnv env_;
  LocalCommandHarness harness_;
};

TEST_F(HomeSafety, AConnectionWithTheDataFolderBehindALinkIsListedDetectedAndUndone) {
  harness_.reach_data_dir_through(harness_.user_home() / "linked-data");
  const auto claude = home(".claude");
  write_file(claude / "settings.json", R"({"theme": "dark"})");
  const auto original = directory_contents(claude);

  auto connected = harness_.connect(connection("claude-cli", claude));
  // This has to be an ASSERT, because connected is dereferenced further down.
  ASSERT_TRUE(connected.ok()) << connected.error();
  const Json listed = ok(harness_, "backups_list", Json::object());
  ASSERT_EQ(listed.size(), 1u);
  const Json status = ok(harness_, "detect", Json{{"agentId", "claude-cli"}, {"home", claude.string()}});
  // The id travels in a circle: the apply makes the backup, detect reports it as the one to
  // restore, and the disconnect is given detect's answer. Only settings.json was changed, hence
  // the restored count of 1 below.
  EXPECT_EQ(status["restoreBackupId"], connected->apply["backupId"]);

  const Json undone =
      ok(harness_, "agent_disconnect",
         Json{{"agentId", "claude-cli"}, {"home", claude.string()}, {"backupId", status["restoreBackupId"]}});
  EXPECT_EQ(undone["restoredCount"], 1);
  EXPECT_EQ(directory_contents(claude), original);
}

TEST_F(HomeSafety, AHomeHoldingANulIsRefusedBeforeAnythingIsRead) {
  const auto claude = home(".claude");
  write_file(claude / "settings.json", "{}");
  // The system would stop at the NUL and work on the folder before it.
  const std::string cut = claude.string() + std::string(1, '\0') + "/elsewhere";
  // Cut at the NUL, the path would be the existing .claude folder, so these operations could
  // appear to work. The payload is otherwise filled in, and the expected message names home, so a
  // complaint about another field fails the test.
  for (const char* operation : {"detect", "connection_preview", "agent_disconnect", "history_preview"}) {
    Json payload = connection("claude-cli", claude);
    payload["home"] = cut;
    payload["backupId"] = "0f8fad5b-d9cb-469f-a165-70867728950e";
    EXPECT_EQ(error_of(harness_, operation, payload), "invalid_input: home is required") << operation;
  }
}

TEST_F(HomeSafety, ALinkInPlaceOfTheLockFolderIsRefused) {
  const auto claude = home(".claude");
  const testing::TempDir elsewhere;
  std::filesystem::create_directories(harness_.data_dir());
  std::filesystem::create_directory_symlink(elsewhere.path(), harness_.data_dir() / "native-locks");
  // The preview succeeds with the link in place; the refusal comes from the apply. The two checks
  // after it show that nothing was written through the link and that the agent's settings were not
  // created.
  const Json preview = ok(harness_, "connection_preview", connection("claude-cli", claude));
  EXPECT_EQ(error_of(harness_, "connection_apply", Json{{"planId", preview["planId"]}}),
            "unsafe_path: Symbolic-link directories are not supported");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  EXPECT_FALSE(std::filesystem::exists(claude / "settings.json"));
}

TEST_F(HomeSafety, FilesThatReceiveTheKeyAreTheOwnersAloneAndOthersKeepTheirMode) {
  const auto codex = home(".codex");
  write_file(codex / "auth.json", R"({"OPENAI_API_KEY": "sk-old"})");
  write_file(codex / "config.toml", "model = \"old\"\n");
  const auto claude = home(".claude");
  write_file(claude / "settings.json", R"({"theme": "dark"})");
  // Sets a known starting mode whatever the umask is. From 0644, auth.json and the Claude
  // settings.json must end at 0600 because they now hold sk-live, while config.toml, rewritten
  // without the key, must stay at 0644.
  for (const auto& file : {codex / "auth.json", codex / "config.toml", claude / "settings.json"}) {
    ::chmod(file.c_str(), 0644);
  }

  ASSERT_TRUE(harness_.connect(connection("codex-cli", codex)).ok());
  ASSERT_TRUE(harness_.connect(connection("claude-cli", claude)).ok());
  EXPECT_NE(read_file(codex / "auth.json").find("sk-live"), std::string::npos);
  EXPECT_EQ(permissions_of(codex / "auth.json"), 0600u);
  EXPECT_EQ(read_file(codex / "config.toml").find("sk-live"), std::string::npos);
  EXPECT_EQ(permissions_of(codex / "config.toml"), 0644u);
  EXPECT_NE(read_file(claude / "settings.json").find("sk-live"), std::string::npos);
  EXPECT_EQ(permissions_of(claude / "settings.json"), 0600u);
}

TEST_F(HomeSafety, TemporaryFilesACrashLeftAreRemovedByDetectionAndByTheApply) {
  const auto claude = home(".claude");
  write_file(claude / "settings.json", R"({"theme": "dark"})");
  const std::string other = ".tavro-notes.tmp";  // not a name the program writes
  write_file(claude / other, "the user's");

  write_file(claude / kLeftover, R"({"env": {"ANTHROPIC_AUTH_TOKEN": "sk-lost"}})");
  ok(harness_, "detect", Json{{"agentId", "claude-cli"}, {"home", claude.string()}});
  EXPECT_FALSE(std::filesystem::exists(claude / kLeftover));

  const Json preview = ok(harness_, "connection_preview", connection("claude-cli", claude));
  // Planted a second time, and only after the preview, so that the apply itself has to remove it.
  write_file(claude / kLeftover, R"({"env": {"ANTHROPIC_AUTH_TOKEN": "sk-lost"}})");
  ok(harness_, "connection_apply", Json{{"planId", preview["planId"]}});
  EXPECT_FALSE(std::filesystem::exists(claude / kLeftover));
  EXPECT_EQ(read_file(claude / other), "the user's");
}

// Two instances of the program, each with its own data folder (and change
// engine) but one per-user folder of identity locks, apply to one home: the
// second waits for nothing and is refused while the first writes.
void expect_one_writer_at_a_time(LocalCommandHarness& first, const std::filesystem::path& first_home,
                                 LocalCommandHarness& second, const std::filesystem::path& second_home) {
  // The lock folder must be shared before either apply. The data folders differ, so a lock kept in
  // them could not hold the two instances apart.
  second.program().context.roots.identity_locks_dir = first.program().context.roots.identity_locks_dir;
  // Both plans are made while the home is still unchanged. That is why the second is refused as
  // busy at first, and as stale once the first has written.
  const Json first_plan = ok(first, "connection_preview", connection("claude-cli", first_home));
  const Json second_plan = ok(second, "connection_preview", connection("claude-cli", second_home));

  std::promise<void> reached;
  std::promise<void> release;
  // A shared_future can be copied, so the hook keeps its own; a plain future can only be moved.
  std::shared_future<void> released = release.get_future().share();
  // Runs on the applying thread and holds the first instance at this step, in the middle of its
  // apply. The promise can be set only once, so the hook suits a single apply on this harness.
  first.program().engine.seams.at_step = [&reached, released](std::string_view step) -> Status {
    if (step == "manifest: applying") {
      reached.set_value();
      released.wait();
    }
    return {};
  };
  // The async policy is needed: a deferred task would not start until get(), and the wait on
  // reached below would never end.
  auto applying = std::async(std::launch::async, [&] {
    return first.local("connection_apply", {{"planId", first_plan["planId"]}});
  });
  reached.get_future().wait();
  // These checks are EXPECT on purpose. Returning here would destroy applying before release is
  // set, and the destructor of a future from std::async waits for its thread, which would itself
  // be waiting for the release.
  EXPECT_EQ(error_of(second, "connection_apply", Json{{"planId", second_plan["planId"]}}), kBusy);
  // The refusal comes before the second instance has made a backup folder.
  EXPECT_FALSE(std::filesystem::exists(second.data_dir() / "native-backups"));
  release.set_value();
  auto applied = applying.get();
  ASSERT_TRUE(applied.ok()) << applied.error();
  // The second one now finds the home changed under its plan.
  EXPECT_EQ(error_of(second, "connection_apply", Json{{"planId", second_plan["planId"]}}),
            "plan_stale: A source file changed; preview again");
}

// Two instances with the agent installed and its home made; the second reaches
// the home by the path that `second_path` gives it.
void expect_two_instances_to_take_turns(
    const std::function<std::filesystem::path(const std::filesystem::path& home, LocalCommandHarness& second)>&
        second_path) {
  testing::ScopedEnv env;
  clear_agent_variables(env);
  LocalCommandHarness first;
  LocalCommandHarness second;
  second.installed().install_cli("claude");
  // Only the user home is resolved, since canonical fails on a path that does not exist and
  // .claude need not exist yet.
  const auto home = std::filesystem::canonical(first.user_home()) / ".claude";
  write_file(home / "settings.json", R"({"theme": "dark"})");
  // second_path runs before the call is entered, with the home already on disk, so a mount it
  // makes is in place before the previews and before the applying thread starts.
  expect_one_writer_at_a_time(first, home, second, second_path(home, second));
}

TEST(TwoInstances, WithTwoDataFoldersOneHomeHasOneWriterAtATime) {
  expect_two_instances_to_take_turns([](const std::filesystem::path& home, LocalCommandHarness&) { return home; });
}

// A bind mount is not a symbolic link, so canonical leaves the two paths different although they
// lead to one directory. A lock named after the path would let both instances write; this passes
// only if the lock follows the directory itself.
TEST(TwoInstances, AHomeReachedThroughABindMountUnderTwoPathsHasOneWriterAtATime) {
  // A mount namespace of this test process alone, so the bind mount is seen by
  // nobody else and goes with the process. Made before any thread starts.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    // Making the namespace and mounting need privileges that an ordinary user or a container may
    // not have, so a refusal skips the test and does not fail it.
    GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
  }
  std::filesystem::path mounted;
  expect_two_instances_to_take_turns([&mounted](const std::filesystem::path& home, LocalCommandHarness& second) {
    mounted = std::filesystem::canonical(second.user_home()) / "mounted-claude";
    // The mount point has to exist before the bind mount, which then covers this empty folder with
    // the first instance's home.
    std::filesystem::create_directories(mounted);
    EXPECT_EQ(::mount(home.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    return mounted;
  });
  ::umount(mounted.c_str());
}

}  // namespace
}  // namespace tavro::agents
