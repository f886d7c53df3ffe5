/*
 * Checks which reasoning levels and which default are answered for Codex model ids. The fixture
 * points PATH and TMPDIR into a sandbox, so ask() finds no codex until install_codex() has put a
 * shell script under that name. The cases follow one precedence: levels sent with the entry, then
 * the catalogue codex prints, then the fixed table, then null. Cases with a script also look at
 * what it recorded or left in tmp(), so install_codex() has to come before ask().
 */
#include "agents/codex/codex_reasoning_capabilities.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/program_handlers.h"

#include "agents/local_dispatcher.h"
#include "fakes/fake_registry.h"
#include "support/local_request_of.h"
#include "support/search_sandbox.h"
#include "support/test_environment.h"

namespace tavro::agents::codex {
namespace {

using namespace std::chrono_literals;
using tavro::testing::FakeRegistry;
using tavro::testing::read_file;
using tavro::testing::SearchSandbox;

// The shape of one answer; `default_level` may be null, which goes with an empty list of levels.
Json capability(Json default_level, Json levels) { return Json{{"default", default_level}, {"levels", levels}}; }
Json entries(Json list) { return Json{{"entries", std::move(list)}}; }

// A sandbox whose search path holds one folder for a fake codex, with the
// system's temporary folder moved into the sandbox to see what a run leaves.
class CapabilitiesTest : public ::testing::Test {
 protected:
  // The search path starts as the empty bin() alone, so a codex installed on the machine is not
  // found. Both folders are made first because is_empty() throws on a missing path.
  CapabilitiesTest() {
    std::filesystem::create_directories(tmp());
    std::filesystem::create_directories(bin());
    box_.env.set("PATH", bin().string());
    box_.env.set("TMPDIR", tmp().string());
  }

  std::filesystem::path bin() const { return box_.root / "bin"; }
  std::filesystem::path tmp() const { return box_.root / "tmp"; }
  std::filesystem::path file(const char* name) const { return box_.root / name; }
  // The fake's own commands (sleep, cat, ...) come from the system folders behind it.
  void install_codex(const std::string& body) {
    SearchSandbox::write_program(bin() / "codex", body);
    box_.env.set("PATH", bin().string() + ":/usr/bin:/bin");
  }
  bool tmp_is_empty() const { return std::filesystem::is_empty(tmp()); }
  Result<Json> ask(const Json& payload) {
    return codex_reasoning_capabilities(payload, testing::environment_with(registry_));
  }

  SearchSandbox box_;
  FakeRegistry registry_;
};

TEST_F(CapabilitiesTest, AnswersEachEntryFromItsOwnLevelsOrTheFixedTable) {
  // Ids match by exact case and spacing once a single leading "openai/" is taken off, so
  // "openai/gpt-5.4" is found and "openai/openai/gpt-5.2" is not. In "objects" the item without
  // `effort`, the second "medium", "bogus", 7 and "HIGH" drop out, leaving medium and high. A
  // `levels` key that is present hides supported_reasoning_levels even when it holds no array.
  const Json payload = entries(Json::array({
      Json{{"id", "openai/gpt-5.4"}},
      Json{{"id", "gpt-5.4 "}},
      Json{{"id", "GPT-5.4"}},
      Json{{"id", "OpenAI/gpt-5.2"}},
      Json{{"id", "openai/openai/gpt-5.2"}},
      Json{{"id", "gpt-5.4-mini-extended"}},
      Json{{"id", "gpt-6.3-astra"}},
      Json{{"id", "gpt-6-sol"}, {"extra", true}},
      Json{{"id", "empty"}, {"levels", Json::array()}},
      Json{{"id", "high-low"}, {"levels", {"high", "low"}}, {"default", "minimal"}},
      Json{{"id", "objects"},
           {"supported_reasoning_levels",
            Json::array({Json{{"effort", "high"}}, Json{{"name", "low"}}, "medium", "medium", "bogus", 7, "HIGH"})},
           {"default_reasoning_level", "high"}},
      Json{{"id", "levels-not-array"}, {"levels", "high"}, {"supported_reasoning_levels", {"low"}}},
      Json{{"id", "default-not-listed"},
           {"levels", {"low", "high"}},
           {"default", "xhigh"},
           {"default_reasoning_level", "high"}},
      Json{{"id", "default-not-string"},
           {"levels", {"low", "high"}},
           {"default", 5},
           {"default_reasoning_level", "high"}},
      Json{{"id", "gpt-5.2"}, {"levels", {"persistent", "none"}}},
      Json{{"id", "dup"}, {"levels", {"low"}}},
      Json{{"id", "dup"}},
  }));
  const Json low_to_xhigh = {"low", "medium", "high", "xhigh"};
  // Answers are keyed by the id as sent. An empty array of levels is an answer with a null
  // default, unlike the plain null of an unknown model. A default outside the list gives way to
  // the first listed level, so "high-low" asks for minimal and gets low. Of two entries with the
  // same id the later decides, so "dup" ends as null.
  const Json expected = {
      {"openai/gpt-5.4", capability("xhigh", low_to_xhigh)},
      {"gpt-5.4 ", nullptr},
      {"GPT-5.4", nullptr},
      {"OpenAI/gpt-5.2", nullptr},
      {"openai/openai/gpt-5.2", nullptr},
      {"gpt-5.4-mini-extended", nullptr},
      {"gpt-6.3-astra", capability("low", {"low", "medium", "high", "xhigh", "max", "ultra", "persistent"})},
      {"gpt-6-sol", capability("medium", {"low", "medium", "high", "xhigh", "max", "ultra"})},
      {"empty", capability(nullptr, Json::array())},
      {"high-low", capability("low", {"low", "high"})},
      {"objects", capability("high", {"medium", "high"})},
      {"levels-not-array", nullptr},
      {"default-not-listed", capability("low", {"low", "high"})},
      {"default-not-string", capability("high", {"low", "high"})},
      {"gpt-5.2", capability("none", {"none", "persistent"})},
      {"dup", nullptr},
  };
  auto answer = ask(payload);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, expected);
  // Each capability lists `default` before `levels`.
  EXPECT_EQ(answer->at("high-low").dump(), R"({"default":"low","levels":["low","high"]})");
}

TEST_F(CapabilitiesTest, FixedTableRows) {
  // The number says how far up the ladder in `all` the model goes: 4 ends at xhigh, 5 at max, 6 at
  // ultra and 7 at persistent.
  const std::vector<std::tuple<std::string, std::size_t, std::string>> rows = {
      {"gpt-5.2", 4, "medium"},       {"gpt-5.5", 4, "medium"},           {"gpt-5.4", 4, "xhigh"},
      {"gpt-5.4-mini", 4, "medium"},  {"gpt-5.3-codex", 4, "medium"},     {"gpt-6-luna", 5, "medium"},
      {"gpt-5.6-luna", 5, "medium"},  {"codex-auto-review", 5, "medium"}, {"gpt-6-sol", 6, "medium"},
      {"gpt-5.6-terra", 6, "medium"}, {"gpt-6.1-terra", 6, "medium"},     {"gpt-daybreak-red-latest", 6, "medium"},
      {"gpt-5.6-sol", 6, "low"},      {"gpt-6.1-sol", 6, "low"},          {"gpt-6-astra", 6, "low"},
      {"gpt-6.2-sol", 6, "low"},      {"gpt-6.2-astra", 6, "low"},        {"gpt-daybreak-blue-latest", 6, "low"},
      {"gpt-6.3-astra", 7, "low"},
  };
  const Json all = {"low", "medium", "high", "xhigh", "max", "ultra", "persistent"};
  for (const auto& [slug, count, default_level] : rows) {
    Json levels = Json::array();
    for (std::size_t i = 0; i < count; ++i) levels.push_back(all[i]);
    EXPECT_EQ(builtin_reasoning_levels(slug), capability(default_level, levels)) << slug;
  }
  // "gpt-5" begins several listed names, so a lookup by prefix would show up here.
  EXPECT_EQ(builtin_reasoning_levels("gpt-5"), nullptr);
  EXPECT_EQ(builtin_reasoning_levels(""), nullptr);
}

TEST_F(CapabilitiesTest, EntriesMustBeAnArrayOfAtMost4096) {
  for (const Json& payload : {Json::object(), entries(nullptr), entries(Json::object()), entries("gpt-5.4"),
                              Json::array(), Json("entries")}) {
    EXPECT_EQ(ask(payload).error(), "invalid_model: Invalid Codex directory") << payload.dump();
  }
  Json many = Json::array();
  for (int i = 0; i < 4096; ++i) many.push_back(Json{{"id", "m" + std::to_string(i)}});
  auto accepted = ask(entries(many));
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->size(), 4096u);
  many.push_back(Json{{"id", "one-too-many"}});
  EXPECT_EQ(ask(entries(many)).error(), "invalid_model: Invalid Codex directory");
  EXPECT_EQ(*ask(entries(Json::array())), Json::object());
}

TEST_F(CapabilitiesTest, AnEntryWithoutAUsableIdEndsTheRequest) {
  // The usable entry stands first, so an answer for part of the list would be noticed. U+3000 is
  // the ideographic space: an id of Unicode blanks counts as blank too.
  for (const Json& bad : {Json("gpt-5.4"), Json(nullptr), Json::object(), Json{{"id", 42}}, Json{{"id", " \t\u3000"}},
                          Json{{"id", ""}}}) {
    EXPECT_EQ(ask(entries(Json::array({Json{{"id", "gpt-5.4"}}, bad}))).error(), "invalid_input: id is required")
        << bad.dump();
  }
}

TEST_F(CapabilitiesTest, TheProgramsHandlerAnswersTheOperation) {
  const testing::ProgramTable program;
  auto answer = dispatch_local_operation(program.handlers, "codex_capabilities",
                                         testing::request_of(entries(Json::array({Json{{"id", "gpt-5.5"}}}))), "/data");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, (Json{{"gpt-5.5", capability("medium", {"low", "medium", "high", "xhigh"})}}));
}

TEST_F(CapabilitiesTest, CatalogueRunsWithAFreshHomeAndWithoutApiKeys) {
  box_.env.set("CODEX_HOME", (box_.root / "users-codex-home").string());
  box_.env.set("OPENAI_API_KEY", "sk-user-secret");
  box_.env.set("CODEX_API_KEY", "codex-user-secret");
  const auto record = file("record");
  // ${VAR-unset} prints nothing for an empty variable, so the keys must be removed and not
  // blanked. The home is listed before `touch` adds a file, which then keeps it from being
  // removable as an empty folder. With >> a second run would show as extra lines.
  install_codex(
      "{\n"
      "  for arg in \"$@\"; do echo \"arg=$arg\"; done\n"
      "  echo \"home=$CODEX_HOME\"\n"
      "  [ -d \"$CODEX_HOME\" ] && echo \"home-listing=[$(ls -A \"$CODEX_HOME\")]\"\n"
      "  echo \"openai=${OPENAI_API_KEY-unset}\"\n"
      "  echo \"codex=${CODEX_API_KEY-unset}\"\n"
      "  echo \"path=$PATH\"\n"
      "} >> '" +
      record.string() +
      "'\n"
      "touch \"$CODEX_HOME/left-behind\"\n"
      "cat <<'JSON'\n"
      R"({"models": [
        {"slug": "gpt-5.4", "supported_reasoning_levels": [{"effort": "low"}, {"effort": "high"}],
         "default_reasoning_level": "high"},
        {"slug": "cat-only", "levels": ["minimal", "low"]},
        {"slug": "gpt-5.2"},
        {"slug": "twice", "levels": ["low"]},
        {"slug": "twice", "levels": ["high"]},
        "not an object"
      ]})"
      "\nJSON\n");

  auto answer = ask(entries(Json::array({
      Json{{"id", "openai/gpt-5.4"}},
      Json{{"id", "openai/cat-only"}},
      Json{{"id", "gpt-5.2"}},
      Json{{"id", "twice"}},
      Json{{"id", "cat-only"}, {"levels", {"xhigh"}}},
  })));
  ASSERT_TRUE(answer) << answer.error();
  // The catalogue's high replaces the table's xhigh for gpt-5.4, while its gpt-5.2 row without
  // levels leaves the table in charge. For "twice" the first catalogue row wins, the reverse of
  // repeated request entries.
  EXPECT_EQ(*answer, (Json{
                         {"openai/gpt-5.4", capability("high", {"low", "high"})},
                         {"openai/cat-only", capability("minimal", {"minimal", "low"})},
                         {"gpt-5.2", capability("medium", {"low", "medium", "high", "xhigh"})},
                         {"twice", capability("low", {"low"})},
                         {"cat-only", capability("xhigh", {"xhigh"})},
                     }));

  std::istringstream lines(read_file(record));
  std::vector<std::string> recorded;
  for (std::string line; std::getline(lines, line);) recorded.push_back(line);
  // Three arguments, home, listing, two keys and path make eight, so a further argument or a
  // second run fails before the fixed positions are read.
  ASSERT_EQ(recorded.size(), 8u) << read_file(record);
  EXPECT_EQ(recorded[0], "arg=debug");
  EXPECT_EQ(recorded[1], "arg=models");
  EXPECT_EQ(recorded[2], "arg=--bundled");
  const std::string home = recorded[3].substr(5);
  EXPECT_EQ(std::filesystem::path(home).parent_path(), tmp());
  EXPECT_EQ(recorded[4], "home-listing=[]");
  EXPECT_EQ(recorded[5], "openai=unset");
  EXPECT_EQ(recorded[6], "codex=unset");
  // The fixture put bin() in front once; the second copy is the program's own folder, put in front
  // for the run.
  EXPECT_TRUE(recorded[7].starts_with("path=" + bin().string() + ":" + bin().string() + ":/usr/bin:/bin:"))
      << recorded[7];
  // The run's home is gone with what the run left in it.
  EXPECT_FALSE(std::filesystem::exists(home));
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(CapabilitiesTest, CatalogueRunsOnceEvenForNoEntries) {
  const auto runs = file("runs");
  install_codex("echo run >> '" + runs.string() + "'\necho '{\"models\": []}'\n");
  EXPECT_EQ(*ask(entries(Json::array())), Json::object());
  EXPECT_EQ(read_file(runs), "run\n");
  // Nothing runs for a refused request.
  EXPECT_FALSE(ask(entries("x")));
  EXPECT_EQ(read_file(runs), "run\n");
}

TEST_F(CapabilitiesTest, UnusableCatalogueOutputFallsBackToTheFixedTable) {
  // This level differs from the fixed table's, so a catalogue used by mistake would answer none
  // instead of xhigh.
  const std::string catalogue = R"({"models": [{"slug": "gpt-5.4", "levels": ["none"]}]})";
  // In order: text that is no JSON, a complete catalogue with a failing exit status, one cut off
  // after 20 bytes, and no output. The second shows that the exit status counts even when the
  // output parses.
  for (const std::string& body : {std::string("echo 'no JSON here'\n"), "echo '" + catalogue + "'\nexit 3\n",
                                  "echo '" + catalogue + "' | head -c 20\n", std::string("exit 0\n")}) {
    install_codex(body);
    auto answer = ask(entries(Json::array({Json{{"id", "gpt-5.4"}}})));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("gpt-5.4"), capability("xhigh", {"low", "medium", "high", "xhigh"})) << body;
    EXPECT_TRUE(tmp_is_empty());
  }
}

TEST_F(CapabilitiesTest, AHangingCatalogueIsKilledAfterFiveSeconds) {
  const auto pids = file("pids");
  // The script records its background sleep ($!) and itself ($$), then waits. Killing the shell
  // alone would leave the sleep running, so both pids are checked below.
  install_codex("sleep 60 &\necho $! >> '" + pids.string() + "'\necho $$ >> '" + pids.string() + "'\nwait\n");
  const auto started = std::chrono::steady_clock::now();
  auto answer = ask(entries(Json::array({Json{{"id", "gpt-6-luna"}}})));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->at("gpt-6-luna"), capability("medium", {"low", "medium", "high", "xhigh", "max"}));
  EXPECT_GE(elapsed, 5s);
  EXPECT_LT(elapsed, 8s);
  std::istringstream in(read_file(pids));
  int count = 0;
  for (pid_t pid; in >> pid; ++count) {
    // Killed processes end asynchronously: allow them a bounded while.
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
      // Signal 0 delivers nothing and just tests for the process; ESRCH means there is none.
      gone = ::kill(pid, 0) != 0 && errno == ESRCH;
      if (!gone) {
        // A killed process that is not yet reaped still answers kill(), so its state is read here:
        // in "123 (sleep) Z 1" the letter stands two places after the bracket. The search runs
        // from the end because a program name may itself hold brackets.
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        gone = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
      }
      if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << pid;
  }
  // Without this an empty pid file would pass the loop above unnoticed.
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(tmp_is_empty());
}

TEST(KnownLevels, KeepsCanonicalNamesInCanonicalOrder) {
  // Strings and `effort` objects may be mixed; the repeated low and the numeric effort fall away,
  // and the rest is put in ladder order.
  EXPECT_EQ(known_levels_in(Json{"persistent", "low", Json{{"effort", "none"}}, "ultra", "low", Json{{"effort", 3}}}),
            (Json{"none", "low", "ultra", "persistent"}));
  EXPECT_EQ(known_levels_in(Json::array()), Json::array());
  // No value means the model says nothing of levels, which differs from an empty list.
  EXPECT_EQ(reasoning_levels_from_model(Json{{"slug", "x"}}), std::nullopt);
  EXPECT_EQ(reasoning_levels_from_model(Json{{"levels", nullptr}, {"supported_reasoning_levels", {"low"}}}),
            std::nullopt);
  EXPECT_EQ(reasoning_levels_from_model(Json{{"supported_reasoning_levels", {"low"}}}), capability("low", {"low"}));
}

}  // namespace
}  // namespace tavro::agents::codex
