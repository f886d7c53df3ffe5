#include "agents/agent_diagnosis.h"

#include <gtest/gtest.h>

#include "agents/local_dispatcher.h"
#include "support/local_request_of.h"
#include "support/program_handlers.h"
#include "support/scoped_env.h"

namespace tavro::agents {
namespace {

// Has to hold every variable that the diagnosis looks at. One left out and set on the test machine
// would add a fourth check and break the tests that expect three.
constexpr const char* kOverriding[] = {"OPENAI_BASE_URL", "OPENAI_API_KEY", "ANTHROPIC_BASE_URL", "ANTHROPIC_API_KEY",
                                       "ANTHROPIC_AUTH_TOKEN"};

// A detect answer as the generic detection writes it.
Json status(bool available, bool cli_installed, bool config_exists, bool connected) {
  // The install path follows cli_installed, and desktopInstalled stays false, so the four flags
  // alone set the cases apart.
  return Json{{"agentId", "claude-cli"},
              {"home", "/home/u/.claude"},
              {"supported", true},
              {"configPath", "/home/u/.claude/settings.json"},
              {"configExists", config_exists},
              {"connected", connected},
              {"configuredModel", nullptr},
              {"cliInstalled", cli_installed},
              {"desktopInstalled", false},
              {"installPath", cli_installed ? Json("/usr/bin/claude") : Json(nullptr)},
              {"available", available},
              {"version", nullptr}};
}

// Runs every diagnosis with none of the overriding variables set, whatever the
// machine running the tests has.
class Diagnosis : public ::testing::Test {
 protected:
  Diagnosis() {
    for (const char* name : kOverriding) env_.unset(name);
  }

  // Diagnoses with a detection that answers `detection` and records its payload.
  Result<Json> diagnose(const Json& detection, const Json& payload = Json{{"agentId", "claude-cli"}}) {
    // The detection is captured by value, and the payload it receives is kept in detected_with_
    // for the test to inspect.
    return diagnose_generic_agent(
        testing::request_of(payload),
        [this, detection](const LocalRequest& asked) -> Result<Json> {
          detected_with_ = asked.payload;
          return detection;
        },
        agents::system_agent_environment());
  }

  testing::ScopedEnv env_;
  Json detected_with_;
};

TEST_F(Diagnosis, AConnectedAgentPassesItsThreeChecks) {
  const Json detection = status(true, true, true, true);
  const Json payload{{"agentId", "claude-cli"}, {"home", "/home/u/.claude"}};
  auto report = diagnose(detection, payload);
  ASSERT_TRUE(report) << report.error();
  // The payload reaches the detection unchanged, with its optional home.
  EXPECT_EQ(detected_with_, payload);
  const Json expected{{"agentId", "claude-cli"},
                      {"checks", Json::array({
                                     {{"id", "agent"}, {"message", "Agent executable detected"}, {"ok", true}},
                                     {{"id", "config"},
                                      {"message", "Configuration file exists"},
                                      {"ok", true},
                                      {"path", "/home/u/.claude/settings.json"}},
                                     {{"id", "tavro"}, {"message", "Tavro configuration is active"}, {"ok", true}},
                                 })},
                      {"detection", detection},
                      {"home", "/home/u/.claude"},
                      {"ok", true}};
  // Compares the written text, which pins the exact output and not just equal values.
  EXPECT_EQ(report->dump(), expected.dump());
}

// With all four flags false, each check turns to its failing message, yet the config check keeps
// the path so that the reader learns which file is missing.
TEST_F(Diagnosis, ADisconnectedAgentFailsEachCheckButStillNamesTheFile) {
  auto report = diagnose(status(false, false, false, false));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->at("checks"),
            Json::array({
                {{"id", "agent"}, {"message", "Agent executable was not detected"}, {"ok", false}},
                {{"id", "config"},
                 {"message", "Configuration file is missing"},
                 {"ok", false},
                 {"path", "/home/u/.claude/settings.json"}},
                {{"id", "tavro"}, {"message", "Tavro configuration is not active"}, {"ok", false}},
            }));
  EXPECT_EQ(report->at("ok"), false);
}

// Installed but not available is the one combination that gives the cli_unavailable message. The
// other flags are true, so the failing report comes from the first check alone.
TEST_F(Diagnosis, ACliThatFailsToStartIsReportedAsSuch) {
  auto report = diagnose(status(false, true, true, true));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(
      report->at("checks").at(0),
      (Json{{"id", "agent"}, {"message", "cli_unavailable: CLI failed to start or returned an error"}, {"ok", false}}));
  EXPECT_EQ(report->at("ok"), false);
}

// The empty value is in the list because a variable that is set to nothing still counts as set.
TEST_F(Diagnosis, EachOverridingVariableThatIsSetFailsTheReport) {
  for (const char* name : kOverriding) {
    for (const char* value : {"", "https://elsewhere.example"}) {
      // Lives for one round only, so each report sees a single variable: three regular checks plus
      // one make the expected four. A variable left over from an earlier round would raise the
      // count.
      testing::ScopedEnv set;
      set.set(name, value);
      auto report = diagnose(status(true, true, true, true));
      ASSERT_TRUE(report) << report.error();
      ASSERT_EQ(report->at("checks").size(), 4u) << name;
      EXPECT_EQ(report->at("checks").at(3),
                (Json{{"id", "environment"},
                      {"message", "A process environment variable may override the saved configuration"},
                      {"ok", false},
                      {"variable", name}}));
      EXPECT_EQ(report->at("ok"), false) << name;
      // Has force in the round with the address, whose host contains the searched word; the report
      // may name the variable but not its content.
      EXPECT_EQ(report->dump().find("elsewhere"), std::string::npos) << "a value is never reported";
    }
  }
}

// The variables are set in a different order from the one expected, so the report must follow its
// own list. Both agents get the same entries, which shows that the variables are not filtered by
// agent family.
TEST_F(Diagnosis, SetVariablesFollowTheListOrderForEveryAgentFamily) {
  for (const char* name : {"ANTHROPIC_AUTH_TOKEN", "OPENAI_BASE_URL", "ANTHROPIC_API_KEY"}) env_.set(name, "x");
  for (const char* agent : {"codex-cli", "claude-cli"}) {
    auto report = diagnose(status(true, true, true, true), Json{{"agentId", agent}});
    ASSERT_TRUE(report) << report.error();
    std::vector<std::string> ids;
    for (const Json& check : report->at("checks")) {
      // Replaces the id of an environment check with its variable name, since those checks share
      // one id and their order could not be seen otherwise.
      ids.push_back(check.at("id") == "environment" ? check.at("variable").get<std::string>()
                                                    : check.at("id").get<std::string>());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"agent", "config", "tavro", "OPENAI_BASE_URL", "ANTHROPIC_API_KEY",
                                             "ANTHROPIC_AUTH_TOKEN"}))
        << agent;
  }
}

// Names that merely resemble a listed one, such as OPENAI_API_KEY_FILE, add no check and leave the
// report passing.
TEST_F(Diagnosis, OtherVariablesAreNotReported) {
  for (const char* name : {"CODEX_API_KEY", "openai_api_key", "OPENAI_API_KEY_FILE", "CODEX_HOME"}) env_.set(name, "x");
  auto report = diagnose(status(true, true, true, true));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->at("checks").size(), 3u);
  EXPECT_EQ(report->at("ok"), true);
}

TEST_F(Diagnosis, ReadsOnlyWellFormedValuesOfTheDetection) {
  Json detection = status(true, true, true, true);
  // Each field is spoiled in its own way: a number for a text, a text and a number for booleans,
  // and a missing key. The diagnosis must neither convert them nor fail, so "true" and 1 both read
  // as false.
  detection["home"] = 5;
  detection["configExists"] = "true";
  detection["connected"] = 1;
  detection.erase("configPath");
  auto report = diagnose(detection);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->at("home"), "");
  EXPECT_EQ(report->at("checks").at(1).at("ok"), false);
  // A missing path is reported as null, unlike the unusable home, which becomes an empty text.
  EXPECT_EQ(report->at("checks").at(1).at("path"), nullptr);
  EXPECT_EQ(report->at("checks").at(2).at("ok"), false);
  // The detection is passed on as it came, spoiled fields included.
  EXPECT_EQ(report->at("detection"), detection);
}

TEST_F(Diagnosis, TheDetectionsErrorIsTheAnswer) {
  const std::string error =
      "unsupported_agent: Claude Desktop and Kimi require separately verified version-specific adapters";
  // Called directly because the fixture's diagnose can only supply a detection that succeeds. The
  // error must come through word for word.
  auto report = diagnose_generic_agent(
      testing::request_of(Json{{"agentId", "workbuddy "}}),
      [&](const LocalRequest&) -> Result<Json> { return fail(error); }, agents::system_agent_environment());
  EXPECT_EQ(report.error(), error);
  // A detection that passes a payload without an id still gets the id refused.
  EXPECT_EQ(diagnose(status(true, true, true, true), Json{{"agentId", " "}}).error(),
            "invalid_input: agentId is required");
}

// The first rows show that available alone decides success, whatever cliInstalled says. The texts
// "true" do not count as booleans, desktopInstalled has no influence, and an empty object or a
// null detection reads as not detected.
TEST(AgentCheck, ReadsOnlyTheBooleansAvailableAndCliInstalled) {
  const std::tuple<Json, bool, const char*> cases[] = {
      {Json{{"available", true}, {"cliInstalled", false}}, true, "Agent executable detected"},
      {Json{{"available", true}}, true, "Agent executable detected"},
      {Json{{"available", false}, {"cliInstalled", true}}, false,
       "cli_unavailable: CLI failed to start or returned an error"},
      {Json{{"available", "true"}, {"cliInstalled", true}}, false,
       "cli_unavailable: CLI failed to start or returned an error"},
      {Json{{"available", false}, {"cliInstalled", "true"}, {"desktopInstalled", true}}, false,
       "Agent executable was not detected"},
      {Json::object(), false, "Agent executable was not detected"},
      {Json(nullptr), false, "Agent executable was not detected"},
  };
  for (const auto& [detection, ok, message] : cases) {
    EXPECT_EQ(agent_check(detection), (Json{{"id", "agent"}, {"message", message}, {"ok", ok}})) << detection.dump();
  }
}

// Runs the real detection, whose result depends on the machine, so both outcomes are accepted as
// long as the direct call and the dispatched diagnosis agree. The overriding variables are not
// cleared here, which is why only the detection part of the report is compared.
TEST(GenericDiagnosis, TheProgramsTableDiagnosesWithItsGenericDetection) {
  const testing::ProgramTable program;
  const Json payload{{"agentId", "kimi-code"}};
  auto detection = detect_agent(program.handlers, testing::request_of(payload));
  auto report = dispatch_local_operation(program.handlers, "agent_diagnose", testing::request_of(payload), "/data");
  if (!detection) {
    EXPECT_EQ(report.error(), detection.error());
  } else {
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->at("detection"), *detection);
  }
}

}  // namespace
}  // namespace tavro::agents
