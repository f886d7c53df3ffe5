/*
 * Calls local_command directly and checks what happens between the arguments and the dispatcher:
 * finding the home folder, holding a permit of the activity gate, the precheck and the job itself.
 * The fixture's dispatcher echoes the request it got, so a test reads it back from the answer's
 * JSON. A payload without a usable home gets one built from user_home_ and the agent id; if that
 * fails, nothing is dispatched and no permit stays held. Tests change user_home_ or a callback in
 * services_ before they call run().
 */
#include "shell/local_command.h"

#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include "shell/home_fill.h"
#include "shell/updates.h"
#include "support/local_request_of.h"
#include "support/recording_responder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tavro::shell {
namespace {

using testing::make_invocation;
using testing::RecordingResponder;
using testing::ScopedEnv;
using testing::TempDir;

// local_command with a dispatcher that records the payload it was handed.
class LocalCommandTest : public ::testing::Test {
 protected:
  LocalCommandTest() {
    // A CODEX_HOME from the surrounding environment could take the place of the computed .codex
    // folder, so it is removed before any call.
    env_.unset("CODEX_HOME");
    registry_.manage(updates_);
    services_.registry = &registry_;
    services_.workers = &workers_;
    services_.blocking = &blocking_;
    services_.data_dir = [] { return Result<std::filesystem::path>(std::filesystem::path("/data/dir")); };
    // user_home_ is read at the time of the call, so a test can change or clear it after
    // construction. The counter shows whether the lookup was used at all.
    services_.user_home = [this]() -> Result<std::filesystem::path> {
      ++home_lookups_;
      if (!user_home_) return fail(std::string("no profile"));
      return *user_home_;
    };
    services_.dispatch_local = [this](const std::string& operation, const agents::LocalRequest& request,
                                      const std::filesystem::path&) -> Result<Json> {
      ++dispatched_;
      if (operation == "fails") return fail(std::string("write_failed: No space left on device (os error 28)"));
      return testing::handed_on(request);
    };
  }

  // The outcome is the return value of local_command, so nothing waits on the responder, which is
  // here because make_invocation takes one.
  CommandAnswer run(const std::string& operation, Json payload) {
    auto responder = std::make_shared<RecordingResponder>();
    return local_command(
        services_,
        make_invocation("local_command", Json{{"operation", operation}, {"payload", std::move(payload)}}, responder));
  }

  // The payload the dispatcher was handed.
  Json dispatched_payload(const std::string& operation, Json payload) {
    auto answer = run(operation, std::move(payload));
    EXPECT_TRUE(answer) << answer.error();
    // EXPECT_TRUE does not leave the function, so a failed answer is turned into a null Json
    // instead of being dereferenced.
    return answer ? Json::parse(*answer) : Json();
  }

  // True if the write side is granted within five seconds, which needs each read permit to be
  // back. The request runs on its own thread because write() waits while a permit is out. The
  // permit it obtains goes away with the future, so later calls can use the gate again.
  bool gate_is_free() {
    auto writer = std::async(std::launch::async, [&] { return updates_->activity_gate->write(); });
    return writer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }

  ScopedEnv env_;
  StateRegistry registry_;
  std::shared_ptr<Updates> updates_ = std::make_shared<Updates>();
  platform::TaskPool workers_{"workers"};
  platform::TaskPool blocking_{"blocking"};
  ShellServices services_;
  std::optional<std::filesystem::path> user_home_ = std::filesystem::path("/home/tester");
  std::atomic<int> home_lookups_{0};
  std::atomic<int> dispatched_{0};
};

TEST_F(LocalCommandTest, TheHomeFill) {
  struct Case {
    Json payload;
    Json handed_on;
  };
  // A home is filled in when it is absent, blank or not a string. The agent id picks the folder,
  // and without an id in string form the folder is .codex: agentId 7 is passed on as it came, next
  // to /home/tester/.codex. A null payload becomes an object that holds only the home.
  const Case cases[] = {
      {Json{{"agentId", "kimi-code"}}, Json{{"agentId", "kimi-code"}, {"home", "/home/tester/.kimi"}}},
      {Json{{"agentId", "claude-cli"}, {"home", "   "}},
       Json{{"agentId", "claude-cli"}, {"home", "/home/tester/.claude"}}},
      {Json{{"agentId", "claude-cli"}, {"home", 5}}, Json{{"agentId", "claude-cli"}, {"home", "/home/tester/.claude"}}},
      {Json(nullptr), Json{{"home", "/home/tester/.codex"}}},
      {Json::object(), Json{{"home", "/home/tester/.codex"}}},
      {Json{{"agentId", 7}}, Json{{"agentId", 7}, {"home", "/home/tester/.codex"}}},
      {Json{{"agentId", "workbuddy"}, {"planId", "p"}},
       Json{{"agentId", "workbuddy"}, {"home", "/home/tester/.workbuddy"}, {"planId", "p"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(dispatched_payload("detect", c.payload), c.handed_on) << c.payload.dump();
}

TEST_F(LocalCommandTest, AGivenHomeIsHandedOnUnchangedWithoutAUserHomeLookup) {
  // Neither existence nor form is checked here, and ` /padded ` keeps its spaces: blankness only
  // decides whether a home was given.
  for (const char* home : {"relative/folder", "/missing/folder", " /padded "}) {
    const Json payload{{"agentId", "codex-cli"}, {"home", home}};
    EXPECT_EQ(dispatched_payload("detect", payload), payload);
  }
  EXPECT_EQ(home_lookups_.load(), 0);
}

TEST_F(LocalCommandTest, WithoutAUserHomeTheCallFailsBeforeAnyWork) {
  user_home_.reset();
  // The lookup's own text, `no profile`, does not reach the caller; it is replaced by this fixed
  // code.
  EXPECT_EQ(run("detect", Json{{"agentId", "kimi-code"}}).error(), "home_unavailable");
  EXPECT_EQ(dispatched_.load(), 0);
  EXPECT_EQ(updates_->activity_gate->held(), 0u);
}

TEST_F(LocalCommandTest, APayloadThatCannotTakeAHomeIsAnError) {
  // Null is taken as an empty object in the home fill test, but these other JSON types have no
  // place for a home key.
  for (const Json& payload : {Json::array({1}), Json("detect"), Json(3), Json(true)}) {
    EXPECT_EQ(run("backups_list", payload).error(), "invalid_input: payload must be an object") << payload.dump();
  }
  EXPECT_EQ(dispatched_.load(), 0);
  EXPECT_EQ(updates_->activity_gate->held(), 0u);
}

TEST_F(LocalCommandTest, OnlyTheTwoCodexIdsGetTheResolvedHome) {
  TempDir dir;
  std::filesystem::create_directories(dir / "real" / ".codex");
  std::filesystem::create_directories(dir / "real" / ".claude");
  // The link makes the computed and the resolved path differ, so the result shows which one was
  // used: real/.codex for `codex-cli`, but profile/.claude for `claude-cli`.
  std::filesystem::create_directory_symlink(dir / "real", dir / "profile");
  user_home_ = dir / "profile";
  const std::string resolved = std::filesystem::canonical(dir / "real" / ".codex").string();

  EXPECT_EQ(dispatched_payload("detect", Json{{"agentId", "codex-cli"}})["home"], resolved);
  EXPECT_EQ(dispatched_payload("detect", Json::object())["home"], resolved);  // codex-desktop by default
  EXPECT_EQ(dispatched_payload("detect", Json{{"agentId", "claude-cli"}})["home"],
            (dir / "profile" / ".claude").string());
  // Not one of the two ids: computed, never resolved; the dispatcher judges the id itself.
  EXPECT_EQ(dispatched_payload("detect", Json{{"agentId", " codex-cli"}})["home"],
            (dir / "profile" / ".codex").string());
  // A Codex home that does not exist stays as computed.
  user_home_ = dir / "profile" / "nobody";
  EXPECT_EQ(dispatched_payload("detect", Json{{"agentId", "codex-cli"}})["home"],
            (dir / "profile" / "nobody" / ".codex").string());
}

TEST_F(LocalCommandTest, AHomeThatIsNotValidUnicodeTravelsInItsLossyForm) {
  // The escape ends at the s because that is not a hex digit; a letter from a to f in its place
  // would be read as part of the escape.
  user_home_ = std::filesystem::path("/home/te\xFFster");
  auto answer = run("detect", Json{{"agentId", "kimi-code"}});
  ASSERT_TRUE(answer) << answer.error();
  // JSON text cannot carry the lone byte 0xFF, so it is replaced by U+FFFD, whose UTF-8 form is EF
  // BF BD.
  EXPECT_EQ(Json::parse(*answer)["home"], "/home/te\xEF\xBF\xBDster/.kimi");
}

// The home is resolved once and travels as a path: its bytes reach the
// dispatcher as they are, never through text.
TEST_F(LocalCommandTest, TheResolvedHomeIsHandedOnAsAPathWithItsOwnBytes) {
  std::optional<std::filesystem::path> handed;
  // The fixture's dispatcher merges the home into the payload for comparison; this one looks at
  // request.home and request.payload separately.
  services_.dispatch_local = [&](const std::string&, const agents::LocalRequest& request,
                                 const std::filesystem::path&) -> Result<Json> {
    handed = request.home;
    return request.payload;
  };
  user_home_ = std::filesystem::path("/home/te\xFFster");
  auto answer = run("detect", Json{{"agentId", "kimi-code"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(handed, std::filesystem::path("/home/te\xFFster/.kimi"));
  EXPECT_EQ(Json::parse(*answer), (Json{{"agentId", "kimi-code"}}));  // the payload is handed on as it came
  const Json given{{"agentId", "kimi-code"}, {"home", "/given/home"}};
  ASSERT_TRUE(run("detect", given));
  // A home given by the caller arrives in request.home too, so a dispatcher can read that one
  // field in both cases.
  EXPECT_EQ(handed, std::filesystem::path("/given/home"));
}

TEST_F(LocalCommandTest, AFailedPrecheckEndsThePreviewAndGivesThePermitBack) {
  std::atomic<int> checks{0};
  services_.check_agent_installed = [&](const agents::LocalRequest& request) -> Status {
    ++checks;
    EXPECT_EQ(request.home, "/home/tester/.kimi");  // the check sees the filled home
    return fail(std::string("agent_not_found: Install the CLI before connecting"));
  };
  EXPECT_EQ(run("connection_preview", Json{{"agentId", "kimi-code"}}).error(),
            "agent_not_found: Install the CLI before connecting");
  EXPECT_EQ(dispatched_.load(), 0);
  EXPECT_TRUE(gate_is_free());
  // Only the preview is checked.
  EXPECT_TRUE(run("detect", Json{{"agentId", "kimi-code"}}));
  // Operation names are compared with case, so this spelling counts as another operation and skips
  // the check. The count therefore stays at one after three runs.
  EXPECT_TRUE(run("Connection_preview", Json{{"agentId", "kimi-code"}}));
  EXPECT_EQ(checks.load(), 1);
}

TEST_F(LocalCommandTest, AFailedOperationAnswersItsErrorAndGivesThePermitBack) {
  // The dispatcher's error, code and message together, reaches the caller unchanged.
  EXPECT_EQ(run("fails", Json::object()).error(), "write_failed: No space left on device (os error 28)");
  EXPECT_TRUE(gate_is_free());
}

TEST(CanonicalizeOrKeep, ResolvesWhatExistsAndKeepsWhatDoesNot) {
  TempDir dir;
  std::filesystem::create_directories(dir / "real");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(canonicalize_or_keep(dir / "link"), std::filesystem::canonical(dir / "real"));
  // When the last part is missing the whole path is kept as given: even the link in the middle,
  // which does exist, is not resolved.
  EXPECT_EQ(canonicalize_or_keep(dir / "link" / "missing"), dir / "link" / "missing");
  // A relative path that does not exist is not made absolute either.
  EXPECT_EQ(canonicalize_or_keep("relative/missing"), "relative/missing");
}

}  // namespace
}  // namespace tavro::shell
