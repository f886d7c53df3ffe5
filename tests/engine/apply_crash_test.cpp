// Crash safety of the apply: the apply runs in a child process that is killed
// (SIGKILL) at each of its write steps in turn. After every kill the agent's
// files are either as they were, or the backup left behind puts them back byte
// for byte and the databases row for row; no kill leaves a half-written file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/apply_engine.h"
#include "engine/backup_manifest.h"
#include "engine/restore_engine.h"
#include "support/apply_fixture.h"

namespace tavro::engine {
namespace {

using testing::ApplyFixture;
using testing::JournalMode;
using testing::read_file;
using testing::state_rows;

const std::string kConfigBefore = "model = \"old\"\n";
const std::string kConfigAfter = "model = \"new\"\nprovider = \"tavro\"\n";
const std::string kAuthAfter = "{\n  \"OPENAI_API_KEY\": \"k\"\n}";
const std::string kSessionBefore = "{\"type\":\"turn\"}\n{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"x\"}}\n";
const std::string kSessionAfter = "{\"type\":\"turn\"}\n{\"payload\":{\"model_provider\":\"openai\"}}\n";

struct Targets {
  explicit Targets(ApplyFixture& f) {
    const std::size_t start = kSessionBefore.find('\n') + 1;
    plan_id = f.register_plan(
        {f.whole("config.toml", kConfigBefore, kConfigAfter), f.whole("auth.json", std::nullopt, kAuthAfter),
         f.patch("sessions/a.jsonl", kSessionBefore,
                 {{start, kSessionBefore.size(), "{\"payload\":{\"model_provider\":\"openai\"}}\n"}})},
        {f.database("state_5.sqlite", JournalMode::Delete), f.database("state_6.sqlite", JournalMode::Wal)});
    original_rows = state_rows(f.at("state_5.sqlite"));
  }
  std::string plan_id;
  std::string original_rows;
};

struct ChildRun {
  bool killed = false;
  std::string last_line;  // the step it was killed at, or how the apply ended
};

// Forks; the child applies the plan and kills itself at the n-th write step,
// after telling the parent which step that is.
ChildRun apply_in_child(ApplyFixture& f, const std::string& plan_id, int n) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(channel[0]);
    auto say = [&](const std::string& line) {
      const std::string text = line + "\n";
      (void)!::write(channel[1], text.data(), text.size());
    };
    int reached = 0;
    f.engine.seams.at_step = [&](std::string_view step) -> Status {
      if (++reached == n) {
        say(std::string(step));
        ::raise(SIGKILL);
      }
      return {};
    };
    auto applied = f.apply(plan_id);
    say(applied ? "finished" : "failed: " + applied.error());
    ::_exit(0);  // no destructor of the parent's objects runs here
  }
  ::close(channel[1]);
  std::string output;
  char buffer[512];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return ChildRun{WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, output};
}

std::optional<std::string> content_of(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  return read_file(path);
}

// The rows a reader would find, read from a copy of the database and its logs,
// so that the reading changes nothing of what the restore will see.
std::string rows_as_found(const ApplyFixture& f, const std::string& name) {
  const auto scratch = f.tmp / "scratch";
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  for (const std::string suffix : {"", "-wal", "-journal"}) {
    const auto source = f.at(name + suffix);
    if (std::filesystem::exists(source)) std::filesystem::copy_file(source, scratch / (name + suffix));
  }
  return state_rows(scratch / name);
}

void expect_as_before(const ApplyFixture& f, const std::string& where) {
  EXPECT_EQ(content_of(f.at("config.toml")), kConfigBefore) << where;
  EXPECT_EQ(content_of(f.at("auth.json")), std::nullopt) << where;
  EXPECT_EQ(content_of(f.at("sessions/a.jsonl")), kSessionBefore) << where;
}

// A kill after a database's commit and before the manifest that records its
// final state may leave that database's state unknown to the restore: the
// database that was in that window, if any.
std::optional<std::size_t> database_in_commit_window(const std::vector<std::string>& steps_so_far) {
  std::optional<std::size_t> open;
  const std::regex committed(R"(database (\d+): committed)");
  const std::regex applied(R"(manifest: database (\d+): applied)");
  // Each step is named before it runs: the last one, where the kill came, did not.
  for (std::size_t i = 0; i < steps_so_far.size(); ++i) {
    std::smatch match;
    if (std::regex_match(steps_so_far[i], match, committed)) open = std::stoul(match[1]);
    if (i + 1 < steps_so_far.size() && std::regex_match(steps_so_far[i], match, applied)) open.reset();
  }
  return open;
}

TEST(ApplyCrashSafety, AKillAtAnyWriteStepLeavesTheFilesAsTheyWereOrRestorable) {
  std::vector<std::string> steps;
  std::set<std::string> outcomes;
  for (int n = 1; n < 200; ++n) {
    ApplyFixture f;
    const Targets t(f);
    const ChildRun run = apply_in_child(f, t.plan_id, n);
    if (!run.killed) {
      EXPECT_EQ(run.last_line, "finished");
      EXPECT_EQ(content_of(f.at("config.toml")), kConfigAfter);
      EXPECT_EQ(content_of(f.at("sessions/a.jsonl")), kSessionAfter);
      EXPECT_GT(steps.size(), 30u);
      break;
    }
    steps.push_back(run.last_line);
    const std::string where = "killed at step " + std::to_string(n) + ", " + run.last_line;
    SCOPED_TRACE(where);

    // Never a half-written file: each target holds its old or its new content.
    EXPECT_TRUE(content_of(f.at("config.toml")) == kConfigBefore || content_of(f.at("config.toml")) == kConfigAfter);
    EXPECT_TRUE(!content_of(f.at("auth.json")) || content_of(f.at("auth.json")) == kAuthAfter);
    EXPECT_TRUE(content_of(f.at("sessions/a.jsonl")) == kSessionBefore ||
                content_of(f.at("sessions/a.jsonl")) == kSessionAfter);
    for (const std::string name : {"state_5.sqlite", "state_6.sqlite"}) {
      const std::string rows = rows_as_found(f, name);
      EXPECT_TRUE(rows == t.original_rows || rows == testing::kMigratedStateRows) << name << ":\n" << rows;
    }

    const auto backups = f.backups();
    std::optional<Manifest> manifest;
    if (!backups.empty() && std::filesystem::exists(backups.front() / "manifest.json")) {
      auto parsed = parse_manifest(read_file(backups.front() / "manifest.json"));
      ASSERT_TRUE(parsed) << parsed.error();
      manifest = *parsed;
    }
    if (!manifest || manifest->status == "preparing" || manifest->status == "prepared") {
      outcomes.insert("nothing written");
      expect_as_before(f, where);
      EXPECT_EQ(rows_as_found(f, "state_5.sqlite"), t.original_rows);
      EXPECT_EQ(rows_as_found(f, "state_6.sqlite"), t.original_rows);
      continue;
    }

    auto restored = restore_backup_command(f.context(), manifest->backup_id, f.data_dir);
    if (restored) {
      outcomes.insert("restored");
      expect_as_before(f, where);
      EXPECT_EQ(state_rows(f.at("state_5.sqlite")), t.original_rows);
      EXPECT_EQ(state_rows(f.at("state_6.sqlite")), t.original_rows);
      continue;
    }
    // Only a database caught between its commit and the manifest of its final
    // state may be unknown; its copy is intact for a manual restore.
    const auto database = database_in_commit_window(steps);
    ASSERT_TRUE(database.has_value()) << restored.error();
    const std::string code = restored.error().substr(0, restored.error().find(':'));
    EXPECT_TRUE(code == "recovery_review_required" || code == "restore_conflict") << restored.error();
    outcomes.insert(code);
    EXPECT_EQ(state_rows(backups.front() / ("database-" + std::to_string(*database) + ".sqlite")), t.original_rows);
  }
  EXPECT_TRUE(outcomes.contains("nothing written"));
  EXPECT_TRUE(outcomes.contains("restored"));
}

}  // namespace
}  // namespace tavro::engine
