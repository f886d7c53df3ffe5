/*
 * Drives a CommandRouter with fake services: an invocation goes in, a job may run on a pool, and
 * the recorded answer is compared as text. The fixture owns the registry, pools and fakes that
 * ShellServices points to, so a test builds its router from services() and sends commands through
 * call(). Two atomics written by the fake dispatcher show whether a job ran and whether it held a
 * permit of the activity gate. The last test leaves the router out and checks answer_json, which
 * turns results into answer text.
 */
#include "shell/command_router.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "gateway/dpapi_session_store.h"
#include "gateway/gateway.h"
#include "shell/updates.h"
#include "support/local_request_of.h"
#include "support/recording_opener.h"
#include "support/recording_responder.h"
#include "support/temp_dir.h"
#include "support/test_data_protection.h"

namespace tavro::shell {
namespace {

using testing::make_invocation;
using testing::RecordingResponder;

class CommandRouterTest : public ::testing::Test {
 protected:
  CommandRouterTest() {
    registry_.manage(updates_);
    gateway::GatewaySettings settings;
    // A loopback origin keeps a request that did get sent on this machine.
    settings.origin = "https://127.0.0.1:9";
    registry_.manage(*gateway::build_gateway(
        settings, std::make_unique<gateway::DpapiSessionStore>(data_dir_.path(), testing::test_data_protection())));
  }

  // The result holds raw pointers into the fixture and a lambda that captures this, so a router
  // built from it must not outlive the test. Each call gives a fresh set, which a test can alter
  // before it builds its router.
  ShellServices services() {
    ShellServices s;
    s.context = &context_;
    s.registry = &registry_;
    s.workers = &workers_;
    s.blocking = &blocking_;
    s.data_dir = [] { return Result<std::filesystem::path>(std::filesystem::path("/data/dir")); };
    s.opener = &opener_;
    s.folder_picker = &picker_;
    s.site_origin = "https://tavro.example";
    s.alliance_path = "/console/alliance";
    s.user_home = [] { return Result<std::filesystem::path>(std::filesystem::path("/home/tester")); };
    s.dispatch_local = [this](const std::string& operation, const agents::LocalRequest& request,
                              const std::filesystem::path& dir) -> Result<Json> {
      ++dispatched_;
      // While the job runs it holds one read permit.
      held_permit_during_job_ = updates_->activity_gate->held() == 1;
      // The operation name picks the outcome: `fails` takes the error path, and other names echo
      // what the job was given, so a test can read the arguments back from the answer.
      if (operation == "fails") return fail(std::string("plan_missing: Preview again"));
      // The key B is listed last here but comes first in the answer, because keys sort by byte and
      // a capital B (0x42) is lower than a small d (0x64).
      return Json{{"operation", operation}, {"payload", testing::handed_on(request)}, {"dir", dir.string()}, {"B", 1}};
    };
    return s;
  }

  // Blocks until the responder has an answer, since a job may give it from a pool thread. A
  // command that is turned down or never answered is recorded as a test failure, and the caller
  // then gets an empty RecordedAnswer whose fields can still be read.
  testing::RecordedAnswer call(CommandRouter& router, std::string command, Json args) {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(router(make_invocation(std::move(command), std::move(args), responder)));
    auto answer = responder->wait();
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(testing::RecordedAnswer{});
  }

  config::AppContext context_;
  testing::TempDir data_dir_;
  StateRegistry registry_;
  // Shared with registry_, so a test looks at the very gate that the router's jobs take their
  // permits from.
  std::shared_ptr<Updates> updates_ = std::make_shared<Updates>();
  platform::TaskPool workers_{"workers"};
  platform::TaskPool blocking_{"blocking"};
  testing::RecordingOpener opener_;
  testing::FixedFolderPicker picker_{std::string("/picked")};
  // Atomic because the dispatcher may run on a pool thread while the test body reads the count on
  // its own.
  std::atomic<int> dispatched_{0};
  std::atomic<bool> held_permit_during_job_{false};
};

// A name has to match in case and spacing. For any of these near misses the router returns false
// and leaves the responder unanswered.
TEST_F(CommandRouterTest, HandlesExactlyTheTenNames) {
  CommandRouter router(services());
  for (const char* name : {"Local_command", "local_command ", " local_command", "LOCAL_COMMAND", "unknown", ""}) {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_FALSE(router(make_invocation(name, Json::object(), responder))) << name;
    EXPECT_EQ(responder->answer_count(), 0);
  }
  for (const auto& name : CommandRouter::command_names()) {
    auto responder = std::make_shared<RecordingResponder>();
    // Empty arguments are enough: a command with required keys answers with its decoding error,
    // and that counts as its one answer.
    EXPECT_TRUE(router(make_invocation(name, Json::object(), responder))) << name;
    EXPECT_TRUE(responder->wait().has_value()) << name;  // every command answers exactly once
    EXPECT_EQ(responder->answer_count(), 1) << name;
  }
  // Pins the size of the list, so adding or removing a command means changing this number too.
  EXPECT_EQ(CommandRouter::command_names().size(), 10u);
}

// A decoding error must be answered without side effects, so both the dispatch count and the gate
// still stand at zero after the loop.
TEST_F(CommandRouterTest, ArgumentsAreDecodedBeforeAnyWork) {
  CommandRouter router(services());
  struct Case {
    Json args;
    std::string expected;
  };
  // The first case lacks both keys and the error names operation, so operation is decoded before
  // payload. An array gets the same answer as an object without keys.
  const Case cases[] = {
      {Json::object(), "invalid args `operation` for command `local_command`: missing required key operation"},
      {Json{{"operation", 5}, {"payload", nullptr}},
       "invalid args `operation` for command `local_command`: invalid type: number, expected a string"},
      {Json{{"operation", "detect"}},
       "invalid args `payload` for command `local_command`: missing required key payload"},
      {Json::array(), "invalid args `operation` for command `local_command`: missing required key operation"},
  };
  for (const auto& c : cases) {
    auto answer = call(router, "local_command", c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.expected);
  }
  EXPECT_EQ(dispatched_.load(), 0);
  EXPECT_EQ(updates_->activity_gate->held(), 0u);  // no permit taken
}

TEST_F(CommandRouterTest, LocalCommandAnswersCompactJsonWithSortedKeysFromAJobHoldingAPermit) {
  CommandRouter router(services());
  auto answer = call(router, "local_command", Json{{"operation", "detect"}, {"payload", {{"agentId", "kimi-code"}}}});
  ASSERT_TRUE(answer.ok) << answer.text;
  // The home inside payload was not sent: it is filled in before dispatch from the fixture's user
  // home, /home/tester, and the folder for this agent id, .kimi.
  EXPECT_EQ(
      answer.text,
      R"({"B":1,"dir":"/data/dir","operation":"detect","payload":{"agentId":"kimi-code","home":"/home/tester/.kimi"}})");
  EXPECT_TRUE(held_permit_during_job_.load());
}

TEST_F(CommandRouterTest, AFailedJobAnswersItsErrorStringAndGivesThePermitBack) {
  CommandRouter router(services());
  auto answer = call(router, "local_command", Json{{"operation", "fails"}, {"payload", Json::object()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "plan_missing: Preview again");
  // Every permit is back: the write side is free at once.
  auto writer = std::async(std::launch::async, [&] { return updates_->activity_gate->write(); });
  // The write side is granted only when no read permit is out. It is requested on another thread
  // so that this wait, and not the test body, meets the time limit if a permit was kept.
  EXPECT_EQ(writer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(CommandRouterTest, AJobThatThrowsIsAnsweredWithItsFailureText) {
  auto s = services();
  s.dispatch_local = [](const std::string&, const agents::LocalRequest&, const std::filesystem::path&) -> Result<Json> {
    throw std::runtime_error("boom");
  };
  CommandRouter router(std::move(s));
  // A null payload counts as present, unlike an absent key, so decoding passes and the job starts.
  auto answer = call(router, "local_command", Json{{"operation", "detect"}, {"payload", nullptr}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "blocking job failed: boom");
  // Read directly after the answer arrives, so the permit has to be returned before the responder
  // is called, even when the job ends by an exception.
  EXPECT_EQ(updates_->activity_gate->held(), 0u);
}

// Gateway commands answer an error as a JSON object in text form with sorted keys, where
// local_command answers a plain `code: message` string. Argument errors keep the same plain
// wording in both families.
TEST_F(CommandRouterTest, GatewayFamilyFailsWithTheJsonTextOfAGatewayError) {
  CommandRouter router(services());
  auto answer = call(router, "gateway_request", Json{{"operation", "keys"}, {"payload", nullptr}});
  EXPECT_FALSE(answer.ok);
  // Signed out, a session operation fails before anything is sent.
  EXPECT_EQ(answer.text, R"({"code":"401","message":"Login required","status":401})");
  auto missing = call(router, "gateway_request", Json{{"operation", "keys"}});
  EXPECT_EQ(missing.text, "invalid args `payload` for command `gateway_request`: missing required key payload");
  // modelKey may be left out, as in the first call, but once it is present it must be a string.
  auto bad_key = call(router, "gateway_request", Json{{"operation", "keys"}, {"payload", 1}, {"modelKey", 2}});
  EXPECT_EQ(bad_key.text,
            "invalid args `modelKey` for command `gateway_request`: invalid type: number, expected a string");
}

TEST_F(CommandRouterTest, SessionRestoreAndTicketsReachTheGatewayState) {
  CommandRouter router(services());
  auto restored = call(router, "session_restore", Json::object());
  ASSERT_TRUE(restored.ok) << restored.text;
  EXPECT_EQ(restored.text, "null");  // nothing saved in the data directory
  auto ticket = call(router, "create_ticket_with_attachments", Json{{"title", "t"}});
  // The answer is the gateway's signed-out error and not a complaint about arguments, which shows
  // that the call got as far as the gateway state.
  EXPECT_FALSE(ticket.ok);
  EXPECT_EQ(ticket.text, R"({"code":"401","message":"Login required","status":401})");
}

TEST_F(CommandRouterTest, AGatewayCommandWithoutItsStateIsRejectedByName) {
  StateRegistry empty;
  auto s = services();
  // The swap has to come before the router is built, because the services are moved into it.
  // `empty` is declared ahead of the router and so is destroyed after it.
  s.registry = &empty;
  CommandRouter router(std::move(s));
  // A state that is not registered leads to an answer, not to an unhandled command: call() also
  // checks that the router returned true.
  auto answer = call(router, "session_restore", Json::object());
  EXPECT_EQ(answer.text, "state not managed for field `gateway` on command `session_restore`");
}

TEST_F(CommandRouterTest, UpdateCommandsFailWithBareCodes) {
  CommandRouter router(services());
  auto check = call(router, "app_update_check", Json::object());
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.text, "updateNetwork");
  auto download = call(router, "app_update_download", Json{{"version", "1.0.0"}});
  EXPECT_EQ(download.text, "invalid args `progress` for command `app_update_download`: missing required key progress");
  // Looking like a channel reference is not enough: this value is still refused, and the error
  // reports it as a string.
  auto bad_channel =
      call(router, "app_update_download", Json{{"version", "1.0.0"}, {"progress", "__TAVRO_CHANNEL__:9"}});
  EXPECT_EQ(bad_channel.text,
            "invalid args `progress` for command `app_update_download`: invalid type: string, expected a channel");
}

TEST_F(CommandRouterTest, OpenWebsiteAnswersInsideTheCall) {
  CommandRouter router(services());
  // An absent key, a null and `home` lead to the same page, so the opener ends up with the site
  // origin three times.
  for (const Json& args : {Json::object(), Json{{"destination", nullptr}}, Json{{"destination", "home"}}}) {
    // call() would wait for the answer and so hide a late one; with its own responder the test can
    // count answers as soon as the router returns.
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(router(make_invocation("open_website", args, responder)));
    ASSERT_EQ(responder->answer_count(), 1);  // answered before the router returned
    EXPECT_EQ(responder->wait()->text, "null");
  }
  EXPECT_EQ(opener_.opened(), std::vector<std::string>(3, "https://tavro.example"));
  // A name that is not supported gets a bare code, and the opener's count stays at three because
  // nothing was opened.
  auto refused = call(router, "open_website", Json{{"destination", "Login"}});
  EXPECT_EQ(refused.text, "unsupported_website_destination");
  EXPECT_EQ(opener_.opened().size(), 3u);
  auto responder = std::make_shared<RecordingResponder>();
  router(make_invocation("open_website", Json{{"destination", 3}}, responder));
  EXPECT_EQ(responder->wait()->text,
            "invalid args `destination` for command `open_website`: invalid type: number, expected a string");
}

TEST_F(CommandRouterTest, SelectDirectoryAnswersThePathOrNull) {
  CommandRouter router(services());
  auto picked = call(router, "select_directory", Json::object());
  EXPECT_TRUE(picked.ok);
  // The answer is JSON text, so the double quotes are part of the expected value.
  EXPECT_EQ(picked.text, R"("/picked")");
  // Built without a path, this picker acts as a dialog that was cancelled. It is declared before
  // the router because the services hold only its address.
  testing::FixedFolderPicker cancelled;
  auto s = services();
  s.folder_picker = &cancelled;
  CommandRouter cancelling(std::move(s));
  EXPECT_EQ(call(cancelling, "select_directory", Json::object()).text, "null");
}

// OrderedJson keeps insertion order, so version stays ahead of currentVersion although c sorts
// before v. Plain Json sorts, so z and a come out as a, z. A field set to null is written as null,
// not dropped.
TEST(CommandAnswer, RecordsKeepTheirFieldOrderAndMapsSortTheirKeys) {
  OrderedJson update_info;
  update_info["version"] = "0.2.0";
  update_info["currentVersion"] = "0.1.46";
  update_info["notes"] = nullptr;
  EXPECT_EQ(answer_json(Result<OrderedJson>(update_info)).value(),
            R"({"version":"0.2.0","currentVersion":"0.1.46","notes":null})");
  OrderedJson progress;
  progress["received"] = 10;
  progress["total"] = nullptr;
  EXPECT_EQ(answer_json(Result<OrderedJson>(progress)).value(), R"({"received":10,"total":null})");
  EXPECT_EQ(answer_json(Result<Json>(Json{{"z", 1}, {"a", 2}})).value(), R"({"a":2,"z":1})");
  // The byte 0xFF never occurs in valid UTF-8, so this string cannot be written as JSON text.
  auto broken = answer_json(Result<Json>(Json(std::string("\xFF"))));
  EXPECT_FALSE(broken.ok());  // the serializer's error text, not a crash
}

}  // namespace
}  // namespace tavro::shell
