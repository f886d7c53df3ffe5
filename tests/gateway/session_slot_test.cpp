// Sign-in, sign-out, expiry and restore against the fake gateway over TLS, with
// the real saved-session store in this test's own data directory.
#include "gateway/session_slot.h"

#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "gateway/gateway_commands.h"
#include "gateway/saved_session_form.h"
#include "gateway_fixture.h"

namespace tavro::gateway {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::read_file;
using testing::write_file;

constexpr const char* kVerifyPath = "/client/account/login/verify-email-code";
constexpr const char* kProfilePath = "/client/dashboard/profile";
const std::string kExpired =
    R"({"code":"session_expired","message":"Session expired","sessionExpired":true,"status":401})";
const std::string kChanged = R"({"code":"session_changed","message":"The session has changed","status":null})";
// Same code as kChanged with another message: this one answers a sign-in that lost to a later
// change, kChanged a request whose session is no longer the current one.
const std::string kLoginChanged =
    R"({"code":"session_changed","message":"Session changed during login; start again","status":null})";
const std::string kIneligible =
    R"({"code":"unsupported_enterprise","message":"This account cannot use the desktop workspace","status":null})";

// The avatar is sent by the gateway but is not among the members that are saved. Whether it is
// present in an answer therefore tells a fresh profile from the user read back from the file.
Json full_user(const std::string& user_id = "u-1") {
  return Json{{"userId", user_id}, {"email", user_id + "@example.com"}, {"nickname", "N"},
              {"status", 1},       {"personalAccountEnabled", true},    {"roleType", "user"},
              {"avatar", "a.png"}};
}

// The gateway's answer to verifyCode for this token and user.
FakeAnswer verify_answer(const std::string& token, const Json& user, Json session_extra = Json::object()) {
  Json session = {{"token", token}, {"user", user}};
  // update() overwrites members of the same name, so session_extra can add to the session or
  // replace its token and user.
  session.update(session_extra);
  return FakeAnswer::business(Json{{"status", "authenticated"}, {"session", session}, {"traceId", "tr-1"}});
}

const Json kVerifyPayload = {{"loginChallengeToken", "ch-1"}, {"verificationCode", "123456"}};

// Looks at each outcome from two sides, slot() for the state in memory and saved() for the file,
// because the two can differ when a removal fails.
class SessionSlotTest : public GatewayFixture {
 protected:
  // A completed sign-in through the gateway.
  void sign_in_through_gateway(const std::string& token, const Json& user = full_user()) {
    fake_.script(kVerifyPath, verify_answer(token, user));
    auto signed_in = run("verifyCode", kVerifyPayload);
    // A failing ASSERT in a helper leaves the helper and not the calling test, which then runs on
    // without a session.
    ASSERT_TRUE(signed_in.ok()) << error_text(signed_in);
  }

  // The program started again: a new gateway over the same data directory and keyring.
  void restart(const std::string& origin = "") { gateway_ = make_gateway(settings(origin)); }

  // Folds success and failure into one string to compare: the user as JSON, "null" when nobody is
  // signed in, or the error text.
  std::string restore() {
    auto answer = session_restore(gateway());
    return answer ? answer->dump() : answer.error();
  }

  // The saved session as the next start would read it, or what stands in its place.
  std::string saved() {
    // Missing and empty are kept apart because a removal empties the file and does not delete it:
    // "(missing)" means that nothing was ever written, "(empty)" that a session was removed.
    if (!std::filesystem::exists(session_file())) return "(missing)";
    const std::string bytes = read_file(session_file());
    if (bytes.empty()) return "(empty)";
    auto plain = protection_->unprotect(bytes);
    return plain ? *plain : "(unreadable)";
  }

  // Puts a protected file in place without going through the gateway, so the slot in memory knows
  // nothing of it until a restore reads it.
  void save_directly(const std::string& plain) {
    std::filesystem::create_directories(data_dir());
    write_file(session_file(), *protection_->protect(plain));
  }

  std::size_t requests_to(const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : fake_.requests()) count += request.path() == path ? 1 : 0;
    return count;
  }

  // The session mutex after a holder left it by an exception.
  void break_session_mutex() {
    // The guard must be a named variable that is still alive at the throw. Its destructor then
    // runs during unwinding, which is what marks the mutex as broken; leaving the block normally
    // would just unlock it.
    try {
      auto state = gateway().session.lock();
      throw std::runtime_error("a broken invariant");
    } catch (const std::runtime_error&) {
    }
  }
};

TEST_F(SessionSlotTest, TheWholeSignInRoadKeepsTheTokenFromThePageAndSurvivesARestart) {
  // Neither of these two calls is scripted, so the fake's default answers serve them.
  ASSERT_TRUE(run("login", Json{{"email", "user@example.com"}, {"password", "pw"}}).ok());
  ASSERT_TRUE(run("sendCode", Json{{"loginChallengeToken", "challenge-1"}}).ok());
  fake_.script(kVerifyPath, verify_answer("tok-signed", full_user(), Json{{"expiresAt", "later"}}));
  auto answer = run("verifyCode", kVerifyPayload);
  ASSERT_TRUE(answer.ok()) << error_text(answer);
  // The gateway's data with the token taken out and the persistence named; the rest as sent.
  EXPECT_EQ(*answer, (Json{{"status", "authenticated"},
                           {"session", {{"user", full_user()}, {"expiresAt", "later"}}},
                           {"traceId", "tr-1"},
                           {"sessionPersistence", "dpapi"}}));
  // Searches the whole text, so the token may not turn up under another member either.
  EXPECT_EQ(answer->dump().find("tok-signed"), std::string::npos);

  const SessionState state = slot();
  ASSERT_TRUE(state.session.has_value());
  EXPECT_EQ(state.session->token, "tok-signed");
  EXPECT_EQ(state.session->user, full_user());
  // Three calls were made, but only the completed sign-in counts as a change of session.
  EXPECT_EQ(state.generation, 1u);
  EXPECT_TRUE(state.restored);
  // The saved text holds the token and a reduced user: the avatar is gone, and so is the session's
  // expiresAt.
  EXPECT_EQ(saved(),
            R"({"token":"tok-signed","user":{"email":"u-1@example.com","nickname":"N","personalAccountEnabled":true,)"
            R"("roleType":"user","status":1,"userId":"u-1"}})");
  ASSERT_TRUE(run("keys").ok());
  EXPECT_EQ(fake_.requests().back().header("Authorization"), "Bearer tok-signed");

  // The new gateway starts with an empty slot, so the token in the profile request below can only
  // come from the file.
  restart();
  fake_.script(kProfilePath, FakeAnswer::business(full_user()));
  EXPECT_EQ(restore(), full_user().dump());
  EXPECT_EQ(fake_.requests().back().header("Authorization"), "Bearer tok-signed");
  EXPECT_EQ(slot().generation, 0u);  // reading the saved session changes no generation
}

TEST_F(SessionSlotTest, AGatewaySentSessionPersistenceIsReplaced) {
  FakeAnswer answer = FakeAnswer::business(Json{{"status", "authenticated"},
                                                {"sessionPersistence", "cookie"},
                                                {"session", {{"token", "t"}, {"user", full_user()}}}});
  fake_.script(kVerifyPath, answer);
  EXPECT_EQ(run("verifyCode", kVerifyPayload)->at("sessionPersistence"), "dpapi");
}

TEST_F(SessionSlotTest, AccountsThatMayNotUseTheWorkspaceAreRefusedAndNothingChanges) {
  Json disabled_user = full_user();
  disabled_user["personalAccountEnabled"] = false;
  // The bar is looked for in two places: the first answer carries the flag on the session while
  // its user is enabled, the second carries it on the user. The last two are barred by the status
  // alone.
  const std::vector<FakeAnswer> refused = {
      verify_answer("t", full_user(), Json{{"personalAccountEnabled", false}}),
      verify_answer("t", disabled_user),
      verify_answer("t", Json{{"userId", "u"}, {"email", "e"}, {"status", 2}}),
      verify_answer("t", Json{{"userId", "u"}, {"email", "e"}, {"status", 3}}),
  };
  for (const auto& answer : refused) {
    fake_.script(kVerifyPath, answer);
    EXPECT_EQ(error_text(run("verifyCode", kVerifyPayload)), kIneligible) << answer.body;
  }
  // Only the integers 2 and 3 bar the workspace; so does nothing else.
  for (const Json& status : {Json::parse("2.0"), Json("2"), Json::parse("3e0"), Json(nullptr), Json(4)}) {
    fake_.script(kVerifyPath, verify_answer("t", Json{{"userId", "u"}, {"email", "e"}, {"status", status}}));
    EXPECT_TRUE(run("verifyCode", kVerifyPayload).ok()) << status.dump();
    // Ends the session just accepted, so the next round starts signed out again.
    ASSERT_TRUE(run("logout").ok());
  }
  fake_.reset();
  for (const auto& answer : refused) {
    fake_.script(kVerifyPath, answer);
    (void)run("verifyCode", kVerifyPayload);
  }
  EXPECT_FALSE(slot().session.has_value());
  // The file was emptied by the logouts above. It would hold a session again if one of the refused
  // sign-ins had been saved.
  EXPECT_EQ(saved(), "(empty)");
}

TEST_F(SessionSlotTest, ASignInCompletionChecksTheTokenAndTheUserItself) {
  // Calls accept_login_session directly, past the response contract that run() applies first, so
  // that its own checks are reached. It passes the current generation, which rules out a refusal
  // for a changed session.
  auto complete = [&](Json data) {
    auto accepted = accept_login_session(gateway(), data, slot().generation);
    return accepted ? data.dump() : accepted.error().to_text();
  };
  const std::string no_token =
      R"({"code":"contract_error","message":"Missing authenticated session token","status":null})";
  const std::string no_profile = R"({"code":"contract_error","message":"Invalid authenticated profile","status":null})";
  EXPECT_EQ(complete(Json{{"session", "text"}}), no_token);
  EXPECT_EQ(complete(Json{{"session", {{"user", full_user()}}}}), no_token);
  EXPECT_EQ(complete(Json{{"session", {{"token", " \t"}, {"user", full_user()}}}}), no_token);
  EXPECT_EQ(complete(Json{{"session", {{"token", 5}, {"user", full_user()}}}}), no_token);
  EXPECT_EQ(complete(Json{{"session", {{"token", "t"}, {"user", {{"userId", "u"}, {"email", " "}}}}}}), no_profile);
  EXPECT_EQ(complete(Json{{"session", {{"token", "t"}}}}), no_profile);  // a missing user is null: eligible, nameless
  // A refused sign-in leaves no trace: the generation stays at 0 and no file is created.
  EXPECT_EQ(slot().generation, 0u);
  EXPECT_FALSE(std::filesystem::exists(session_file()));
}

TEST_F(SessionSlotTest, ContractFailuresOfVerifyCodeLeaveTheSlotAlone) {
  sign_in_through_gateway("t-1");
  // A token of two blanks already fails the response contract, hence the message about unexpected
  // fields and not the one about a missing token. The earlier session of t-1 must survive this.
  fake_.script(kVerifyPath, verify_answer("  ", full_user("u-2")));
  EXPECT_EQ(error_text(run("verifyCode", kVerifyPayload)),
            R"({"code":"contract_error","message":"Unexpected Tavro response fields","status":null})");
  EXPECT_EQ(slot().session->token, "t-1");
  EXPECT_EQ(slot().generation, 1u);
}

TEST_F(SessionSlotTest, ALateAnswerOfAnEarlierSignInDoesNotCommit) {
  // The first sign-in's answer comes only after two more requests: a second
  // sign-in that completes, and one more request.
  FakeAnswer late = verify_answer("t-late", full_user("u-late"));
  // The count includes the held request itself: this verifyCode, the second verifyCode and
  // codexModels make three.
  late.hold_until_requests = 3;
  fake_.script(kVerifyPath, late);
  fake_.script(kVerifyPath, verify_answer("t-new", full_user("u-new")));
  auto first = std::async(std::launch::async, [&] { return error_text(run("verifyCode", kVerifyPayload)); });
  // The first request must have arrived before the second sign-in starts. Otherwise the two could
  // take each other's scripted answers, and the first might not have started from generation 0.
  ASSERT_TRUE(fake_.wait_for_requests(1, 5s));
  ASSERT_TRUE(run("verifyCode", kVerifyPayload).ok());
  // This is the third request and releases the held answer; without it first.get() would have
  // nothing to wait for but the hold.
  ASSERT_TRUE(run("codexModels").ok());
  EXPECT_EQ(first.get(), kLoginChanged);
  EXPECT_EQ(slot().session->token, "t-new");
  // The second sign-in moved the generation from 0 to 1. The late answer still belongs to 0, so it
  // neither replaces the session nor counts as another change.
  EXPECT_EQ(slot().generation, 1u);
  EXPECT_NE(saved().find("t-new"), std::string::npos);
}

TEST_F(SessionSlotTest, ASignInSentBeforeASignOutCompletedSavesNothing) {
  FakeAnswer late = verify_answer("t-late", full_user());
  late.hold_until_requests = 2;
  fake_.script(kVerifyPath, late);
  auto first = std::async(std::launch::async, [&] { return error_text(run("verifyCode", kVerifyPayload)); });
  ASSERT_TRUE(fake_.wait_for_requests(1, 5s));
  EXPECT_TRUE(run("logout")->is_null());  // signed out: nothing is sent, but the generation grows
  // The logout sent nothing, so this call is the second request that the held sign-in waits for.
  ASSERT_TRUE(run("codexModels").ok());
  EXPECT_EQ(first.get(), kLoginChanged);
  EXPECT_FALSE(slot().session.has_value());
  // Missing and not empty: there was no file to remove, and the logout did not create one.
  EXPECT_EQ(saved(), "(missing)");
}

TEST_F(SessionSlotTest, OfTwo401sAtOnceTheFirstEndsTheSessionAndTheSecondFindsItChanged) {
  sign_in_through_gateway("t-1");
  FakeAnswer unauthorized = FakeAnswer::json(401, Json{{"code", "AUTH_001"}});
  unauthorized.hold_until_requests = 3;  // the sign-in and both requests
  // Scripted twice, once for each of the two calls. The hold keeps both answers back until both
  // requests have been sent with the same token.
  fake_.script("/client/apikeys/page", unauthorized);
  fake_.script("/client/apikeys/page", unauthorized);
  auto one = std::async(std::launch::async, [&] { return error_text(run("keys")); });
  auto two = std::async(std::launch::async, [&] { return error_text(run("keys")); });
  std::vector<std::string> answers = {one.get(), two.get()};
  // Which thread comes first is open, so the answers are sorted. The texts first differ after
  // "session_", where the c of changed sorts before the e of expired.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{kChanged, kExpired}));
  const SessionState state = slot();
  EXPECT_FALSE(state.session.has_value());
  // One step for the sign-in and one for the first 401; the second 401 finds the session already
  // gone and adds none.
  EXPECT_EQ(state.generation, 2u);
  EXPECT_FALSE(state.clear_pending);
  EXPECT_EQ(saved(), "(empty)");
  EXPECT_EQ(error_text(run("keys")), R"({"code":"401","message":"Login required","status":401})");
}

TEST_F(SessionSlotTest, A401ToARequestSentBeforeASignInLeavesTheNewSession) {
  sign_in_through_gateway("t-old");
  FakeAnswer unauthorized = FakeAnswer::json(401, Json::object());
  // Four requests: the old sign-in, this balance call, the new sign-in and codexModels.
  unauthorized.hold_until_requests = 4;
  fake_.script("/client/dashboard/balance-summary", unauthorized);
  auto stale = std::async(std::launch::async, [&] { return error_text(run("balance")); });
  ASSERT_TRUE(fake_.wait_for_requests(2, 5s));
  sign_in_through_gateway("t-new");
  ASSERT_TRUE(run("codexModels").ok());
  // The 401 concerns the session of t-old. Ending whatever session is current would sign the user
  // out of t-new, so the caller is told of the change and both slot and file keep the new session.
  EXPECT_EQ(stale.get(), kChanged);
  EXPECT_EQ(slot().session->token, "t-new");
  EXPECT_NE(saved().find("t-new"), std::string::npos);
}

TEST_F(SessionSlotTest, LogoutEmptiesTheSavedSessionBeforeItsRequestIsSent) {
  sign_in_through_gateway("t-1");
  FakeAnswer held = FakeAnswer::business(nullptr);
  // Three requests: the sign-in, this logout and the codexModels call further down, which lets the
  // answer go.
  held.hold_until_requests = 3;
  fake_.script("/client/account/logout", held);
  auto logout = std::async(std::launch::async, [&] { return run("logout"); });
  ASSERT_TRUE(fake_.wait_for_requests(2, 5s));
  // The request is still waiting for its answer, and the session is already gone.
  EXPECT_EQ(saved(), "(empty)");
  EXPECT_FALSE(slot().session.has_value());
  EXPECT_EQ(slot().generation, 2u);
  // Index 0 is the sign-in and index 1 the logout. The request still carries the token although
  // the slot is already empty, so the token has to be taken out before the session is cleared.
  EXPECT_EQ(fake_.requests().at(1).header("Authorization"), "Bearer t-1");
  ASSERT_TRUE(run("codexModels").ok());
  auto answered = logout.get();
  ASSERT_TRUE(answered.ok()) << error_text(answered);
  EXPECT_TRUE(answered->is_null());
}

TEST_F(SessionSlotTest, LogoutSignedOutStillEmptiesTheFileItReadAndSendsNothing) {
  save_directly(R"({"token":"t-1","user":{"userId":"u-1"}})");  // no email: the restore refuses it
  const std::string invalid = R"({"code":"session_store_corrupt","message":"Invalid saved session","status":null})";
  EXPECT_EQ(restore(), invalid);
  EXPECT_EQ(restore(), invalid);  // read again every time
  auto logout = run("logout");
  ASSERT_TRUE(logout.ok());
  EXPECT_TRUE(logout->is_null());
  // The logout does not depend on the file being usable. Emptying it also ends the repeated
  // corrupt error, and the next restore finds nothing and answers null.
  EXPECT_EQ(saved(), "(empty)");
  // The two failed restores changed no generation; the logout alone accounts for this step.
  EXPECT_EQ(slot().generation, 1u);
  EXPECT_EQ(restore(), "null");
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(SessionSlotTest, ALogoutWhoseRemovalFailsKeepsTheUserSignedIn) {
  sign_in_through_gateway("t-1");
  std::filesystem::remove(session_file());
  std::filesystem::create_symlink("/dev/null", session_file());  // cannot be read: the removal fails
  EXPECT_EQ(error_text(run("logout")),
            R"({"code":"session_store_clear","message":"Cannot remove the saved session","status":null})");
  // The removal comes first and its failure stops the logout: the slot keeps its token, the
  // generation does not move, and no request tells the gateway to end the session.
  EXPECT_EQ(slot().session->token, "t-1");
  EXPECT_EQ(slot().generation, 1u);
  EXPECT_EQ(requests_to("/client/account/logout"), 0u);
}

TEST_F(SessionSlotTest, RestoreWithNothingSavedAnswersNullOnceAndReadsNoMore) {
  EXPECT_EQ(restore(), "null");
  EXPECT_EQ(slot().generation, 0u);
  // Finding nothing is a completed restore as well. The flag is what makes this gateway ignore the
  // file written next.
  EXPECT_TRUE(slot().restored);
  save_directly(R"({"token":"t-1","user":{"userId":"u-1","email":"e"}})");
  EXPECT_EQ(restore(), "null");  // the store is not read again
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(SessionSlotTest, RestoreWithTheGatewayUnreachableAnswersTheSavedUserThenTheFullProfileOnce) {
  sign_in_through_gateway("t-1", full_user());
  std::string closed_origin;
  {
    // The fake is destroyed at the end of this block, so its origin names a place where nothing
    // answers any more.
    testing::FakeGateway gone;
    closed_origin = gone.origin();
  }
  restart(closed_origin);
  // No profile arrives, so the restore can offer no more than the file holds, which is the user
  // without the avatar.
  const Json kept = kept_user_members(full_user());
  EXPECT_EQ(restore(), kept.dump());
  EXPECT_EQ(slot().session->user, kept);

  restart();
  const std::string before = read_file(session_file());
  Json profile = full_user();
  profile["nickname"] = "Renamed";
  fake_.script(kProfilePath, FakeAnswer::business(profile));
  // The answer is the profile as sent, avatar included. Because the nickname is a saved member and
  // has changed, the file is written again.
  EXPECT_EQ(restore(), profile.dump());
  EXPECT_EQ(slot().session->user, profile);
  const std::string rewritten = read_file(session_file());
  EXPECT_NE(rewritten, before);
  EXPECT_NE(saved().find("Renamed"), std::string::npos);
  fake_.script(kProfilePath, FakeAnswer::business(profile));
  EXPECT_EQ(restore(), profile.dump());
  EXPECT_EQ(read_file(session_file()), rewritten);  // unchanged user, no write
}

TEST_F(SessionSlotTest, RestoreWithASlowProfileAnswersTheHeldUser) {
  sign_in_through_gateway("t-1", full_user());
  auto s = settings();
  // 300 ms against an answer delayed by 2 s, so the profile request runs out of time long before
  // the answer comes.
  s.profile_timeout = 300ms;
  gateway_ = make_gateway(s);
  FakeAnswer slow = FakeAnswer::business(full_user());
  slow.delay = 2s;
  fake_.script(kProfilePath, slow);
  EXPECT_EQ(restore(), kept_user_members(full_user()).dump());
  // A timeout says nothing about the session itself, so it is kept, unlike after an expiry.
  EXPECT_TRUE(slot().session.has_value());
  // Any other failure of the profile is answered the same way.
  fake_.script(kProfilePath, FakeAnswer::json(500, Json{{"code", "E"}}));
  EXPECT_EQ(restore(), kept_user_members(full_user()).dump());
}

TEST_F(SessionSlotTest, RestoreEndsTheSessionForAnotherUserAnIneligibleOneOrAnExpiry) {
  Json ineligible = full_user();
  ineligible["status"] = 3;
  // Four ways to end: a different userId, a barred status, a plain 401, and HTTP 200 with the code
  // AUTH_001, which counts as an expiry in spite of its status.
  const std::vector<FakeAnswer> ending = {FakeAnswer::business(full_user("u-other")), FakeAnswer::business(ineligible),
                                          FakeAnswer::json(401, Json::object()),
                                          FakeAnswer::json(200, Json{{"code", "AUTH_001"}})};
  for (const auto& answer : ending) {
    sign_in_through_gateway("t-1", full_user());
    restart();
    fake_.script(kProfilePath, answer);
    // Read after the restart, because a new gateway starts its own count; the end of the session
    // must add exactly one.
    const std::uint64_t before = slot().generation;
    EXPECT_EQ(restore(), "null") << answer.body;
    EXPECT_EQ(slot().generation, before + 1) << answer.body;
    EXPECT_EQ(saved(), "(empty)") << answer.body;
  }
}

TEST_F(SessionSlotTest, ASavedAccountThatMayNotUseTheWorkspaceIsDroppedAtTheFirstRestore) {
  save_directly(R"({"token":"t-1","user":{"userId":"u-1","email":"e","status":3}})");
  EXPECT_EQ(restore(), "null");
  EXPECT_EQ(slot().generation, 1u);
  EXPECT_EQ(saved(), "(empty)");
  // The saved user alone decides here, so the session is dropped before any profile is requested.
  EXPECT_TRUE(fake_.requests().empty());

  // Neither 2.0 nor the string "2" is the integer 2, so these accounts pass the check and go on to
  // the profile request. Each round needs a restart because a finished restore does not read the
  // file again.
  for (const char* status : {"2.0", R"("2")"}) {
    save_directly(std::string(R"({"token":"t-1","user":{"userId":"u-1","email":"e","status":)") + status + "}}");
    restart();
    fake_.script(kProfilePath, FakeAnswer::business(Json{{"userId", "u-1"}, {"email", "e"}}));
    EXPECT_EQ(restore(), R"({"email":"e","userId":"u-1"})") << status;
  }
}

TEST_F(SessionSlotTest, TheSessionChangingDuringTheProfileRequestWins) {
  sign_in_through_gateway("t-1", full_user());
  restart();
  FakeAnswer held = FakeAnswer::business(full_user());
  held.hold_until_requests = 3;  // the sign-in, the profile and the logout
  fake_.script(kProfilePath, held);
  auto restored = std::async(std::launch::async, [&] { return restore(); });
  // The logout must come while the profile request is under way, so the test waits for the sign-in
  // and the profile request to arrive first.
  ASSERT_TRUE(fake_.wait_for_requests(2, 5s));
  ASSERT_TRUE(run("logout").ok());
  // The profile itself is valid and names the right user, but its session has ended meanwhile. The
  // restore answers the present state and does not write the old session back.
  EXPECT_EQ(restored.get(), "null");
  EXPECT_EQ(saved(), "(empty)");
}

TEST_F(SessionSlotTest, AFailedRemovalIsRetriedAtTheNextRestore) {
  sign_in_through_gateway("t-1");
  // Keeps the protected bytes of a valid session so that they can be put back later.
  const std::string bytes = read_file(session_file());
  std::filesystem::remove(session_file());
  std::filesystem::create_symlink("/dev/null", session_file());
  fake_.script("/client/apikeys/page", FakeAnswer::json(401, Json::object()));
  EXPECT_EQ(error_text(run("keys")), kExpired);
  // In memory the session ends although the file could not be emptied; the flag records that the
  // removal is still owed.
  EXPECT_TRUE(slot().clear_pending);
  EXPECT_EQ(restore(), "null");  // the retry fails again; the restore still answers
  EXPECT_TRUE(slot().clear_pending);

  std::filesystem::remove(session_file());
  // The file now holds a complete session again. Without the pending removal a restore could sign
  // the user back in from it; instead the retry empties it first and clears the flag.
  write_file(session_file(), bytes);
  EXPECT_EQ(restore(), "null");
  EXPECT_FALSE(slot().clear_pending);
  EXPECT_EQ(saved(), "(empty)");
}

TEST_F(SessionSlotTest, AnUnreadableStoreIsReportedAndReadAgainNextTime) {
  save_directly(R"({"token":"t-1","user":{"userId":"u-1","email":"e"}})");
  const std::string bytes = read_file(session_file());
  // These bytes can be read but not unprotected, which is reported as corrupt. The link to
  // /dev/null below fails at the reading itself and gives session_store_error.
  write_file(session_file(), "damaged");
  EXPECT_EQ(restore(), R"({"code":"session_store_corrupt","message":"Cannot read the saved session","status":null})");
  std::filesystem::remove(session_file());
  std::filesystem::create_symlink("/dev/null", session_file());
  EXPECT_EQ(restore(), R"({"code":"session_store_error","message":"Cannot read the saved session","status":null})");
  // A failed read does not count as a finished restore, so the same gateway reads the file again
  // once the bytes are back, with no restart.
  EXPECT_FALSE(slot().restored);
  std::filesystem::remove(session_file());
  write_file(session_file(), bytes);
  fake_.script(kProfilePath, FakeAnswer::business(Json{{"userId", "u-1"}, {"email", "e"}}));
  EXPECT_EQ(restore(), R"({"email":"e","userId":"u-1"})");
}

TEST_F(SessionSlotTest, ABrokenSessionMutexRefusesEveryUseOfTheSlot) {
  sign_in_through_gateway("t-1");
  break_session_mutex();
  const std::string lock = R"({"code":"session_lock","message":"Cannot access session","status":null})";
  EXPECT_EQ(restore(), lock);
  EXPECT_EQ(error_text(run("keys")), lock);
  EXPECT_EQ(error_text(run("logout")), lock);
  // The generation passed is the one the sign-in produced, so the refusal comes from the mutex and
  // not from a changed session.
  EXPECT_EQ(on_unauthorized(gateway(), 1, 401).to_text(), lock);
  Json data = Json::parse(R"({"session":{"token":"t","user":{"userId":"u","email":"e"}}})");
  EXPECT_EQ(accept_login_session(gateway(), data, 1).error().to_text(), lock);
  EXPECT_NE(saved().find("t-1"), std::string::npos);  // nothing was removed
}

TEST(DesktopAccount, OnlyFalseEnablingAndTheIntegerStatuses2And3Bar) {
  for (const char* user : {R"({"personalAccountEnabled":false})", R"({"status":2})", R"({"status":3})",
                           R"({"status":3,"personalAccountEnabled":true})"}) {
    EXPECT_FALSE(is_desktop_account(Json::parse(user))) << user;
  }
  // Whatever is not a clear bar passes, including null and an array in place of a user; 0 is not
  // false, and -2 is not 2. That a usable userId and email are present is checked separately when
  // a sign-in is accepted.
  for (const char* user :
       {R"({})", "null", "[]", R"({"personalAccountEnabled":0})", R"({"personalAccountEnabled":null})",
        R"({"status":2.0})", R"({"status":3e0})", R"({"status":"2"})", R"({"status":-2})", R"({"status":1})"}) {
    EXPECT_TRUE(is_desktop_account(Json::parse(user))) << user;
  }
}

}  // namespace
}  // namespace tavro::gateway
