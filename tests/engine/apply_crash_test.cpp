// Crash safety of the apply and of the restore: the work runs in a child process
// that is killed (SIGKILL) at each of its named write steps in turn. After every
// kill the agent's files are each wholly as they were or wholly as the work
// left them, any temporary file left behind is the owner's alone, and a restart
// puts everything back byte for byte and the databases row for row, without a
// review.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/apply_engine.h"
#include "engine/backup_access.h"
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
const std::string kConfigUsers = "model = \"mine\"\n";
const std::string kAuthAfter = "{\n  \"OPENAI_API_KEY\": \"k\"\n}";
const std::string kSessionBefore =
    "{\"type\":\"turn\"}\n{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"x\"}}\n";
const std::string kSessionAfter = "{\"type\":\"turn\"}\n{\"payload\":{\"model_provider\":\"openai\"}}\n";

// Two files written whole (one new), a session file patched, and two state
// databases, one with a rollback journal and one with a write-ahead log.
struct Targets {
  Targets(ApplyFixture& f, const std::string& kind) {
    const std::size_t start = kSessionBefore.find('\n') + 1;
    plan_id = f.register_plan(
        {f.whole("config.toml", kConfigBefore, kConfigAfter), f.whole("auth.json", std::nullopt, kAuthAfter),
         f.patch("sessions/a.jsonl", kSessionBefore,
                 {{start, kSessionBefore.size(), "{\"payload\":{\"model_provider\":\"openai\"}}\n"}})},
        {f.database("state_5.sqlite", JournalMode::Delete), f.database("state_6.sqlite", JournalMode::Wal)},
        "codex-cli", kind);
    original_rows = state_rows(f.at("state_5.sqlite"));
  }
  std::string plan_id;
  std::string original_rows;
};

struct ChildRun {
  bool killed = false;
  std::string last_line;  // the step it was killed at, or how the work ended
};

// Forks; the child runs `work` and kills itself at the n-th named step of the
// engine, after telling the parent which step that is.
ChildRun run_killed_at(ChangeEngine& engine, int n, const std::function<std::string()>& work) {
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
    engine.seams.at_step = [&](std::string_view step) -> Status {
      if (++reached == n) {
        say(std::string(step));
        ::raise(SIGKILL);
      }
      return {};
    };
    say(work());
    ::_exit(0);  // no destructor of the parent's objects runs here
  }
  ::close(channel[1]);
  std::string output;
  char buffer[512];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(got));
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

// Each target holds one of its whole contents, never a part; a temporary file
// left beside one is readable by its owner only.
void expect_whole(const ApplyFixture& f, const Targets& t, const std::vector<std::string>& config_contents) {
  const auto config = content_of(f.at("config.toml"));
  EXPECT_TRUE(config && std::find(config_contents.begin(), config_contents.end(), *config) != config_contents.end())
      << config.value_or("(missing)");
  EXPECT_TRUE(!content_of(f.at("auth.json")) || content_of(f.at("auth.json")) == kAuthAfter);
  EXPECT_TRUE(content_of(f.at("sessions/a.jsonl")) == kSessionBefore ||
              content_of(f.at("sessions/a.jsonl")) == kSessionAfter);
  for (const std::string name : {"state_5.sqlite", "state_6.sqlite"}) {
    const std::string rows = rows_as_found(f, name);
    EXPECT_TRUE(rows == t.original_rows || rows == testing::kMigratedStateRows) << name << ":\n" << rows;
  }
  for (const auto& item : std::filesystem::recursive_directory_iterator(f.home)) {
    const std::string name = item.path().filename().string();
    if (!name.starts_with(".tavro-")) continue;
    struct stat info {};
    ASSERT_EQ(::lstat(item.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
}

void expect_as_before(const ApplyFixture& f, const Targets& t) {
  EXPECT_EQ(content_of(f.at("config.toml")), kConfigBefore);
  EXPECT_EQ(content_of(f.at("auth.json")), std::nullopt);
  EXPECT_EQ(content_of(f.at("sessions/a.jsonl")), kSessionBefore);
  EXPECT_EQ(state_rows(f.at("state_5.sqlite")), t.original_rows);
  EXPECT_EQ(state_rows(f.at("state_6.sqlite")), t.original_rows);
  EXPECT_EQ(f.leftover_temporaries(), std::vector<std::string>());
}

std::optional<Manifest> manifest_of(const ApplyFixture& f) {
  const auto backups = f.backups();
  if (backups.empty() || !std::filesystem::exists(backups.front() / "manifest.json")) return std::nullopt;
  auto parsed = parse_manifest(read_file(backups.front() / "manifest.json"));
  if (!parsed) throw std::runtime_error(parsed.error());
  return *parsed;
}

// The restore as the page runs it, on `engine`: under review it answers the
// conflict first and is then confirmed with its token.
Result<RestoreAnswer> restore_as_the_page_does(ApplyFixture& f, ChangeEngine& engine, const std::string& backup_id,
                                               bool review) {
  const EngineContext context = f.context();
  const EngineContext on_engine{engine, context.roots, context.running_agents, context.agent_steps};
  auto restore = [&](const RestoreReview& asked) -> Result<RestoreAnswer> {
    TAVRO_ASSIGN(OpenedBackup backup, open_backup(backup_id, f.data_dir, on_engine.roots));
    return prepare_restore(on_engine, backup.directory, std::move(backup.manifest), asked);
  };
  TAVRO_ASSIGN(RestoreAnswer answer, restore(RestoreReview{review, std::nullopt}));
  if (const auto* conflict = std::get_if<RestoreConflict>(&answer))
    return restore(RestoreReview{true, conflict->token});
  return answer;
}

// The same after a restart: a new engine, nothing of the killed one's state.
Result<RestoreAnswer> restore_after_restart(ApplyFixture& f, const std::string& backup_id, bool review) {
  ChangeEngine fresh(f.clock);
  return restore_as_the_page_does(f, fresh, backup_id, review);
}

// "restore entry" of "restore entry 3: replacing": the step without its target.
std::string phase_of(const std::string& step) {
  std::string phase = step.substr(0, step.find_first_of(":0123456789"));
  while (!phase.empty() && phase.back() == ' ') phase.pop_back();
  return phase;
}

TEST(ApplyCrashSafety, AKillAtAnyWriteStepLeavesTheFilesAsTheyWereOrRestorable) {
  // A connection and a history migration; both kinds restore the same way once nobody else changed a target.
  for (const std::string kind : {"connection", "history"}) {
    std::vector<std::string> steps;
    std::set<std::string> outcomes;
    for (int n = 1; n < 200; ++n) {
      ApplyFixture f;
      const Targets t(f, kind);
      const ChildRun run = run_killed_at(f.engine, n, [&] {
        auto applied = f.apply(t.plan_id);
        return applied ? std::string("finished") : "failed: " + applied.error();
      });
      if (!run.killed) {
        EXPECT_EQ(run.last_line, "finished") << kind;
        EXPECT_EQ(content_of(f.at("config.toml")), kConfigAfter) << kind;
        EXPECT_EQ(content_of(f.at("sessions/a.jsonl")), kSessionAfter) << kind;
        EXPECT_GT(steps.size(), 30u) << kind;
        break;
      }
      steps.push_back(run.last_line);
      SCOPED_TRACE(kind + " killed at step " + std::to_string(n) + ", " + run.last_line);
      expect_whole(f, t, {kConfigBefore, kConfigAfter});

      const std::optional<Manifest> manifest = manifest_of(f);
      if (!manifest || manifest->status == "preparing" || manifest->status == "prepared") {
        outcomes.insert("nothing written");
        expect_as_before(f, t);
        continue;
      }
      // A kill anywhere, between a database's commit and the manifest of its
      // final state included, leaves nothing that needs a review.
      auto restored = restore_after_restart(f, manifest->backup_id, false);
      ASSERT_TRUE(restored) << restored.error();
      outcomes.insert("restored");
      expect_as_before(f, t);
    }
    EXPECT_TRUE(outcomes.contains("nothing written")) << kind;
    EXPECT_TRUE(outcomes.contains("restored")) << kind;
  }
}

// The steps of the targets after the manifest's whole write at "applying" are
// in its journal alone: killed there, the program leaves a manifest.json that
// still says nothing was touched, and a restart reads the journal with it.
TEST(ApplyCrashSafety, AKilledApplysJournalTellsTheRestartWhatItHadTouched) {
  ApplyFixture f;
  const Targets t(f, "history");
  // The kill comes at the step of that name, counted from the start.
  int n = 0;
  ChildRun run;
  do {
    ApplyFixture probe;
    const Targets probed(probe, "history");
    run = run_killed_at(probe.engine, ++n, [&] { return probe.apply(probed.plan_id) ? "finished" : "failed"; });
    ASSERT_TRUE(run.killed) << "no step named so";
  } while (run.last_line != "file 2: replaced");
  run = run_killed_at(f.engine, n, [&] { return f.apply(t.plan_id) ? "finished" : "failed"; });
  ASSERT_TRUE(run.killed);
  ASSERT_EQ(run.last_line, "file 2: replaced");

  const std::optional<Manifest> whole = manifest_of(f);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, "applying");
  for (const auto& entry : whole->files) EXPECT_EQ(entry.state, "prepared") << entry.path;
  auto read = read_manifest(whole->backup_id, f.backups().front());
  ASSERT_TRUE(read) << read.error();
  std::vector<std::string> states;
  for (const auto& entry : read->files) states.push_back(entry.state);
  EXPECT_EQ(states, (std::vector<std::string>{"applied", "applied", "pending", "prepared", "prepared"}));
  EXPECT_EQ(content_of(f.at("sessions/a.jsonl")), kSessionAfter);

  auto restored = restore_after_restart(f, whole->backup_id, false);
  ASSERT_TRUE(restored) << restored.error();
  expect_as_before(f, t);
  EXPECT_FALSE(std::filesystem::exists(f.backups().front() / "manifest.journal"));
  EXPECT_EQ(manifest_of(f)->status, "restored");
}

TEST(RestoreCrashSafety, AKillAtAnyStepOfTheThreePhasesLeavesARestoreThatARestartFinishes) {
  // A plain restore, and the disconnect's restore confirmed after a conflict
  // (the user edited config.toml since the apply), which also writes the snapshot.
  struct Case {
    std::string name;
    bool review;
  } cases[] = {{"plain", false}, {"confirmed conflict", true}};
  for (const auto& c : cases) {
    std::set<std::string> phases;
    for (int n = 1; n < 200; ++n) {
      ApplyFixture f;
      const Targets t(f, "connection");
      auto applied = f.apply(t.plan_id);
      ASSERT_TRUE(applied) << applied.error();
      const std::string backup_id = (*applied)["backupId"];
      if (c.review) testing::write_file(f.at("config.toml"), kConfigUsers);

      const ChildRun run = run_killed_at(f.engine, n, [&] {
        auto restored = restore_as_the_page_does(f, f.engine, backup_id, c.review);
        return restored ? std::string("finished") : "failed: " + restored.error();
      });
      if (!run.killed) {
        EXPECT_EQ(run.last_line, "finished") << c.name;
        expect_as_before(f, t);
        EXPECT_TRUE(phases.contains("restore entry")) << c.name;
        EXPECT_EQ(phases.contains("restore snapshot"), c.review) << c.name;
        break;
      }
      SCOPED_TRACE(c.name + " killed at step " + std::to_string(n) + ", " + run.last_line);
      phases.insert(phase_of(run.last_line));
      expect_whole(f, t, {kConfigBefore, kConfigAfter, kConfigUsers});
      auto finished = restore_after_restart(f, backup_id, c.review);
      ASSERT_TRUE(finished) << finished.error();
      ASSERT_TRUE(std::holds_alternative<RestoreResult>(*finished));
      expect_as_before(f, t);
    }
  }
}

}  // namespace
}  // namespace tavro::engine
