/*
 * Drives dispatch_local_operation by operation name and compares the Json or the error text that
 * comes back. The earlier tests pass a RecordingHandlers table, whose entries answer with a label
 * and the arguments they were given, so one comparison shows both which handler ran and what
 * reached it. The last three pass the table of testing::ProgramTable and recognise its handlers by
 * their answers. Tables are local to a test, so a handler replaced in one test does not reach
 * another.
 */
#include "agents/local_dispatcher.h"

#include <gtest/gtest.h>

#include "support/program_handlers.h"

#include "core/clock.h"
#include "core/local_error.h"
#include "engine/engine_context.h"
#include "support/local_request_of.h"

namespace tavro::agents {
namespace {

// The recording handlers only echo this path back as a string. The program's handlers receive it
// too.
const std::filesystem::path kDataDir = "/data/ai.tavro.connect";

// Handlers that answer with their own name and what they were given.
class RecordingHandlers {
 public:
  RecordingHandlers() {
    // Each family gets its own prefix, so a label such as "workbuddy/preview" names both the
    // family chosen and the operation.
    family(handlers_.generic, "generic");
    family(handlers_.deepseek_harness, "deepseek-harness");
    family(handlers_.workbuddy, "workbuddy");
    // Captures this to count its calls, so a copy of the table would still count in this object
    // and must not outlive it. The existing keys of the answer are kept and one is added, which
    // lets a test see the detect handler and the addition in one result.
    handlers_.extend_detect_answer = [this](Json answer, const std::filesystem::path& dir) -> Result<Json> {
      ++extended_;
      answer["extendedWith"] = dir.string();
      return answer;
    };
    // Takes the id and the directory rather than the request, so other payload keys have no way
    // in.
    handlers_.apply_plan = [](const std::string& id, const std::filesystem::path& dir) -> Result<Json> {
      return Json{{"handler", "apply"}, {"planId", id}, {"dir", dir.string()}};
    };
    // A cancel gets no directory, and its answer therefore has no "dir" key. The tests compare the
    // whole object.
    handlers_.cancel_plan = [](const std::string& id) -> Result<Json> {
      return Json{{"handler", "cancel"}, {"planId", id}};
    };
    handlers_.restore_backup = [](const std::string& id, const std::filesystem::path& dir) -> Result<Json> {
      return Json{{"handler", "restore"}, {"backupId", id}, {"dir", dir.string()}};
    };
    // Unlike apply and restore, this one receives the whole request together with the directory,
    // and echoes the payload to show that no key was lost on the way.
    handlers_.disconnect = [](const LocalRequest& request, const std::filesystem::path& dir) -> Result<Json> {
      return Json{{"handler", "disconnect"}, {"payload", request.payload}, {"dir", dir.string()}};
    };
    handlers_.list_backups = [](const std::filesystem::path& dir) -> Result<Json> {
      return Json{{"handler", "backups"}, {"dir", dir.string()}};
    };
    // These two take the request alone and carry no family prefix: one handler answers whatever
    // agentId the payload holds.
    handlers_.history_preview = named("history_preview");
    handlers_.codex_capabilities = named("codex_capabilities");
  }

  const LocalOperationHandlers& handlers() const { return handlers_; }
  // The mutable overload lets a test replace a single handler after construction, while the call
  // counter stays with this object.
  LocalOperationHandlers& handlers() { return handlers_; }
  int extended() const { return extended_; }

 private:
  // The name is captured by value because the returned handler outlives the parameter.
  static RequestHandler named(std::string name) {
    return [name](const LocalRequest& request) -> Result<Json> {
      return Json{{"handler", name}, {"payload", request.payload}};
    };
  }
  static void family(FamilyHandlers& handlers, const std::string& family) {
    handlers.detect = named(family + "/detect");
    handlers.launch = named(family + "/launch");
    handlers.download = named(family + "/download");
    handlers.diagnose = named(family + "/diagnose");
    handlers.preview = named(family + "/preview");
  }

  LocalOperationHandlers handlers_;
  int extended_ = 0;
};

// An error turns into text, so an unexpected failure shows its cause in the EXPECT_EQ message
// instead of an empty result being dereferenced. An answer without a "handler" key gives an empty
// string.
std::string handler_of(const Result<Json>& answer) {
  if (!answer) return "error: " + answer.error();
  return answer->value("handler", "");
}

// The agentId is compared exactly, neither trimmed nor case-folded, and whatever has no family of
// its own goes to the generic one. That covers " workbuddy" with its leading space,
// "DeepSeek-Harness", the number 3, null and a missing key, none of which is an error at this
// level.
TEST(LocalDispatcher, AgentOperationsGoToTheFamilyOfTheExactId) {
  RecordingHandlers recording;
  struct Case {
    std::string operation;
    // Json rather than a string, so that the table can also hold a number and a null.
    Json agent_id;
    std::string handler;
  };
  const Case cases[] = {
      {"agent_launch", "deepseek-harness", "deepseek-harness/launch"},
      {"agent_download", "workbuddy", "workbuddy/download"},
      {"agent_diagnose", "codex-cli", "generic/diagnose"},
      {"connection_preview", "workbuddy", "workbuddy/preview"},
      {"connection_preview", " workbuddy", "generic/preview"},
      {"agent_launch", "DeepSeek-Harness", "generic/launch"},
      {"agent_download", 3, "generic/download"},
      {"agent_diagnose", nullptr, "generic/diagnose"},
  };
  for (const auto& c : cases) {
    // The models key plays no part in the choice. It is there so that a payload cut down to its id
    // would fail the comparison below.
    const Json payload{{"agentId", c.agent_id}, {"models", {"m"}}};
    auto answer = dispatch_local_operation(recording.handlers(), c.operation, testing::request_of(payload), kDataDir);
    EXPECT_EQ(handler_of(answer), c.handler) << c.operation << " " << c.agent_id.dump();
    EXPECT_EQ((*answer)["payload"], payload);  // the whole payload travels on
  }
  auto without_id =
      dispatch_local_operation(recording.handlers(), "agent_launch", testing::request_of(Json::object()), kDataDir);
  EXPECT_EQ(handler_of(without_id), "generic/launch");
}

// Only a successful detect answer gets the additions. The first dispatch raises the counter to 1;
// the failing one leaves it at 1 and passes its error text on unchanged.
TEST(LocalDispatcher, DetectAnswersGoThroughTheAdditionsButErrorsDoNot) {
  RecordingHandlers recording;
  auto answer = dispatch_local_operation(recording.handlers(), "detect",
                                         testing::request_of(Json{{"agentId", "workbuddy"}}), kDataDir);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["handler"], "workbuddy/detect");
  EXPECT_EQ((*answer)["extendedWith"], kDataDir.string());

  // Replaces the generic detect, which is the one that "kimi-code" reaches, since that id has no
  // family of its own.
  recording.handlers().generic.detect = [](const LocalRequest&) -> Result<Json> {
    return fail(std::string("read_failed: Permission denied (os error 13)"));
  };
  auto failed = dispatch_local_operation(recording.handlers(), "detect",
                                         testing::request_of(Json{{"agentId", "kimi-code"}}), kDataDir);
  EXPECT_EQ(failed.error(), "read_failed: Permission denied (os error 13)");
  EXPECT_EQ(recording.extended(), 1);

  // detect_agent picks the same handler without the additions.
  auto plain = detect_agent(recording.handlers(), testing::request_of(Json{{"agentId", "deepseek-harness"}}));
  EXPECT_EQ(handler_of(plain), "deepseek-harness/detect");
  EXPECT_FALSE(plain->contains("extendedWith"));
  EXPECT_EQ(recording.extended(), 1);
}

// The id arrives exactly as sent: " p-1 " keeps its spaces, although a blank id is refused. The
// connection_ and history_ names share one handler for apply and one for restore.
TEST(LocalDispatcher, PlanAndBackupOperationsGetOnlyTheirIdAndTheDataDirectory) {
  RecordingHandlers recording;
  const auto& h = recording.handlers();
  // The agentId is present to show that it does not steer these operations to a family.
  const Json plan{{"planId", " p-1 "}, {"agentId", "workbuddy"}};
  // The parentheses around the braced Json keep the preprocessor from reading its commas as
  // separators of macro arguments.
  EXPECT_EQ(*dispatch_local_operation(h, "connection_apply", testing::request_of(plan), kDataDir),
            (Json{{"handler", "apply"}, {"planId", " p-1 "}, {"dir", kDataDir.string()}}));
  EXPECT_EQ(handler_of(dispatch_local_operation(h, "history_apply", testing::request_of(plan), kDataDir)), "apply");
  EXPECT_EQ(*dispatch_local_operation(h, "connection_cancel", testing::request_of(plan), kDataDir),
            (Json{{"handler", "cancel"}, {"planId", " p-1 "}}));
  // The two extra keys are dropped on the way to the restore handler but must all reach the
  // disconnect handler, which is why the same payload is used for both.
  const Json restore{{"backupId", "b-1"}, {"reviewConflicts", true}, {"conflictToken", "t"}};
  EXPECT_EQ(*dispatch_local_operation(h, "connection_restore", testing::request_of(restore), kDataDir),
            (Json{{"handler", "restore"}, {"backupId", "b-1"}, {"dir", kDataDir.string()}}));
  EXPECT_EQ(handler_of(dispatch_local_operation(h, "history_restore", testing::request_of(restore), kDataDir)),
            "restore");
  EXPECT_EQ((*dispatch_local_operation(h, "agent_disconnect", testing::request_of(restore), kDataDir))["payload"],
            restore);
  // A null payload is enough here, because the handler needs nothing but the directory.
  EXPECT_EQ(*dispatch_local_operation(h, "backups_list", testing::request_of(nullptr), kDataDir),
            (Json{{"handler", "backups"}, {"dir", kDataDir.string()}}));
  EXPECT_EQ(handler_of(dispatch_local_operation(h, "history_preview", testing::request_of(plan), kDataDir)),
            "history_preview");
  EXPECT_EQ(handler_of(dispatch_local_operation(h, "codex_capabilities", testing::request_of(plan), kDataDir)),
            "codex_capabilities");
}

// The id is checked before the handler is called. Missing, null, numeric and whitespace-only ids
// all give the same error, which names the key that the operation needs: a planId does not stand
// in for the backupId of a restore.
TEST(LocalDispatcher, AMissingOrBlankIdStopsBeforeTheHandler) {
  RecordingHandlers recording;
  // ADD_FAILURE records the failure without leaving the function, so the handler still has to
  // return a value.
  recording.handlers().apply_plan = [](const std::string&, const std::filesystem::path&) -> Result<Json> {
    ADD_FAILURE() << "the apply must not be called";
    return Json();
  };
  struct Case {
    std::string operation;
    Json payload;
    std::string error;
  };
  // U+3000 is the ideographic space, so the blank test looks beyond ASCII whitespace.
  const Case cases[] = {
      {"connection_apply", Json{{"planId", "   "}}, "invalid_input: planId is required"},
      {"connection_apply", Json{{"planId", 42}}, "invalid_input: planId is required"},
      {"history_apply", Json::object(), "invalid_input: planId is required"},
      {"connection_cancel", Json{{"planId", "\u3000"}}, "invalid_input: planId is required"},
      {"connection_restore", Json{{"planId", "p"}}, "invalid_input: backupId is required"},
      {"history_restore", Json{{"backupId", nullptr}}, "invalid_input: backupId is required"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        dispatch_local_operation(recording.handlers(), c.operation, testing::request_of(c.payload), kDataDir).error(),
        c.error)
        << c.operation << " " << c.payload.dump();
  }
}

// A name is not trimmed, case-folded or rewritten from "-" to "_" before the comparison. The
// dispatcher also refuses agent_latest_version, a name that local_operation_run does know: it is a
// CatalogueLookup and is not routed here.
TEST(LocalDispatcher, OperationNamesCompareExactly) {
  RecordingHandlers recording;
  for (const char* name : {"Detect", "detect ", " detect", "DETECT", "agent_latest_version", "", "backups-list"}) {
    EXPECT_EQ(
        dispatch_local_operation(recording.handlers(), name, testing::request_of(Json::object()), kDataDir).error(),
        "unknown_operation: Unsupported local operation")
        << name;
  }
}

// The shell asks the same table how to run an operation that the dispatcher
// routes: no operation name is tested anywhere else.
TEST(LocalDispatcher, TheTableSaysHowTheShellRunsEachOperation) {
  struct Case {
    std::string operation;
    LocalOperationRun run;
  };
  // A name that is not matched exactly, such as one with a capital or a trailing space, answers
  // Blocking and not an error, which leaves the refusal of unknown names to the dispatcher. The
  // two previews differ: only connection_preview is run after an installation check.
  const Case cases[] = {
      {"agent_latest_version", LocalOperationRun::CatalogueLookup},
      {"connection_preview", LocalOperationRun::BlockingAfterInstallationCheck},
      {"history_preview", LocalOperationRun::Blocking},
      {"detect", LocalOperationRun::Blocking},
      {"connection_apply", LocalOperationRun::Blocking},
      {"agent_disconnect", LocalOperationRun::Blocking},
      {"Connection_preview", LocalOperationRun::Blocking},
      {"agent_latest_version ", LocalOperationRun::Blocking},
      {"", LocalOperationRun::Blocking},
  };
  for (const auto& c : cases) EXPECT_EQ(local_operation_run(c.operation), c.run) << c.operation;
}

// The payload holds an agentId and no home, so the complaint about home shows that the table entry
// is filled and that its handler ran far enough to look for it.
TEST(LocalDispatcher, TheProgramsDeepSeekHarnessHandlersAreBuilt) {
  const testing::ProgramTable program;
  const Json payload{{"agentId", "deepseek-harness"}};
  for (const char* operation : {"detect", "agent_diagnose", "connection_preview"}) {
    EXPECT_EQ(dispatch_local_operation(program.handlers, operation, testing::request_of(payload), kDataDir).error(),
              "invalid_input: home is required")
        << operation;
  }
  // With open set to false the answer still carries the address, and "opened" reports that no page
  // was opened.
  auto page =
      dispatch_local_operation(program.handlers, "agent_download",
                               testing::request_of(Json{{"agentId", "deepseek-harness"}, {"open", false}}), kDataDir);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(
      *page,
      (Json{{"agentId", "deepseek-harness"}, {"opened", false}, {"url", "https://deepseek-harness.test/harness/"}}));
}

// The same probes for the other family with handlers of its own. A table entry wired to the wrong
// family would show in the agentId and url of the download answer.
TEST(LocalDispatcher, TheProgramsWorkBuddyHandlersAreBuilt) {
  const testing::ProgramTable program;
  const Json payload{{"agentId", "workbuddy"}};
  for (const char* operation : {"detect", "agent_diagnose", "connection_preview"}) {
    EXPECT_EQ(dispatch_local_operation(program.handlers, operation, testing::request_of(payload), kDataDir).error(),
              "invalid_input: home is required")
        << operation;
  }
  auto page = dispatch_local_operation(program.handlers, "agent_download",
                                       testing::request_of(Json{{"agentId", "workbuddy"}, {"open", false}}), kDataDir);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(*page, (Json{{"agentId", "workbuddy"}, {"opened", false}, {"url", testing::kTestWorkBuddyDownloadPage}}));
}

// The ids used here are not blank, so they pass the dispatcher's own check, and the expected texts
// come from behind it. "plan_missing" is the answer for a plan that was never registered.
TEST(LocalDispatcher, TheProgramsApplyCancelAndRestoreReachTheChangeEngine) {
  const testing::ProgramTable program;
  for (const char* operation : {"connection_apply", "history_apply"}) {
    EXPECT_EQ(
        dispatch_local_operation(program.handlers, operation, testing::request_of(Json{{"planId", "p"}}), kDataDir)
            .error(),
        "plan_missing: Preview again");
  }
  // Having no backups is an ordinary answer, an empty array, and neither null nor an error.
  EXPECT_EQ(*dispatch_local_operation(program.handlers, "backups_list", testing::request_of(Json::object()), kDataDir),
            Json::array());
  EXPECT_EQ(dispatch_local_operation(program.handlers, "history_preview", testing::request_of(Json::object()), kDataDir)
                .error(),
            "invalid_input: home is required");
  // Cancelling an unknown plan succeeds: the answer says cancelled false and repeats the id.
  auto cancel = dispatch_local_operation(program.handlers, "connection_cancel",
                                         testing::request_of(Json{{"planId", "never-registered"}}), kDataDir);
  ASSERT_TRUE(cancel) << cancel.error();
  EXPECT_EQ(*cancel, (Json{{"cancelled", false}, {"planId", "never-registered"}}));
  // "b" is present and not blank but is not accepted as a backup identifier, so the error differs
  // from the "backupId is required" of a missing one.
  for (const char* operation : {"connection_restore", "history_restore"}) {
    EXPECT_EQ(
        dispatch_local_operation(program.handlers, operation, testing::request_of(Json{{"backupId", "b"}}), kDataDir)
            .error(),
        "invalid_input: Invalid backup identifier");
  }
}

}  // namespace
}  // namespace tavro::agents
