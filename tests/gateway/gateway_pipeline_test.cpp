/*
 * Runs gateway operations against a fake server and compares what went over the wire, and what
 * came back, with literal expected text. In the fixture tests, run() takes an operation name, a
 * payload and sometimes a model key. The fake's request log then shows whether anything was sent
 * and in what form. That log only grows during a test, so counts and indexes into it depend on the
 * order of the earlier calls. A session exists only after sign_in() on the current gateway_, and
 * replacing gateway_ drops it. Later tests shorten time limits, script slow or dropped answers,
 * and check how a gateway is built.
 */
#include "gateway/gateway_pipeline.h"

#include <gtest/gtest.h>

#include "gateway/operation_table.h"
#include "gateway_fixture.h"

namespace tavro::gateway {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakeGateway;

// One table row: the first three members are the input to run(), the rest describe the request it
// must cause. An empty {} in an optional column means none, so a row can tell "no body" from a
// body of "{}".
struct ExpectedRequest {
  std::string operation;
  Json payload;
  std::optional<std::string> model_key;
  std::string method;
  std::string target;
  std::optional<std::string> body;           // none: no body at all
  std::optional<std::string> authorization;  // none: no Authorization header
};

class PipelineTest : public GatewayFixture {
 protected:
  // The result is compared as a whole vector, so the order of the pushes is part of the
  // expectation: Host, User-Agent, Accept, then Authorization, then the content headers.
  std::vector<std::string> expected_lines(const ExpectedRequest& e) const {
    std::vector<std::string> lines = {host_line(), "User-Agent: TavroDesktop/1.0", "Accept: application/json"};
    if (e.authorization) lines.push_back("Authorization: " + *e.authorization);
    if (e.body) {
      lines.push_back("Content-Type: application/json");
      // The length counts bytes, not characters: {"scene":"pool"} gives 16, and the two Chinese
      // characters in the ticketCreate title add three bytes each.
      lines.push_back("Content-Length: " + std::to_string(e.body->size()));
    } else if (e.method == "POST") {
      // A POST without a body must still declare a length of zero, as the logout row does; a GET
      // without a body gets no content header at all.
      lines.push_back("Content-Length: 0");
    }
    return lines;
  }
};

TEST_F(PipelineTest, EveryOperationSendsExactlyItsRequest) {
  // Signing in leaves nothing in the request log, which is why row i can expect a log of exactly i
  // + 1 entries.
  sign_in("tok-1");
  // Every row's payload carries this member, so a row matches only if the gateway drops members
  // that its operation does not list.
  const Json extra = {{"notListed", "dropped"}};
  // Takes its argument by value and merges the extra member into that copy, so the shared constant
  // stays as it is.
  auto with = [&](Json members) {
    members.update(extra);
    return members;
  };
  const std::string bearer = "Bearer tok-1";
  // All rows run in order on one gateway and one session. Expected bodies list their members
  // alphabetically whatever order the payload uses: updateKeyStatus passes status first and
  // apiKeyId second, yet sends apiKeyId first. The models and keyBalance rows must carry the model
  // key and not the session token, although a session is present.
  const std::vector<ExpectedRequest> table = {
      {"login",
       with({{"email", "a@b.c"}, {"password", "pw"}}),
       {},
       "POST",
       "/client/account/login",
       R"({"email":"a@b.c","password":"pw"})",
       {}},
      {"sendCode",
       with({{"loginChallengeToken", "ch-1"}}),
       {},
       "POST",
       "/client/account/login/email-verification-code",
       R"({"loginChallengeToken":"ch-1"})",
       {}},
      {"profile", extra, {}, "GET", "/client/dashboard/profile", {}, bearer},
      {"balance", extra, {}, "GET", "/client/dashboard/balance-summary", {}, bearer},
      {"wallet", with({{"scene", "pool"}}), {}, "POST", "/client/wallet/overview", R"({"scene":"pool"})", bearer},
      {"keys",
       with({{"status", "all"}, {"pageNo", 1}, {"pageSize", 20}}),
       {},
       "POST",
       "/client/apikeys/page",
       R"({"pageNo":1,"pageSize":20,"status":"all"})",
       bearer},
      {"createKey",
       with({{"keyName", "laptop"}}),
       {},
       "POST",
       "/client/apikeys/create",
       R"({"keyName":"laptop"})",
       bearer},
      {"deleteKey", with({{"apiKeyId", "k-1"}}), {}, "POST", "/client/apikeys/delete", R"({"apiKeyId":"k-1"})", bearer},
      {"updateKeyStatus",
       with({{"status", "disabled"}, {"apiKeyId", "k-1"}}),
       {},
       "POST",
       "/client/apikeys/status/update",
       R"({"apiKeyId":"k-1","status":"disabled"})",
       bearer},
      {"keyGroups",
       with({{"apiKeyId", "k-1"}}),
       {},
       "POST",
       "/client/apikeys/model-groups/detail",
       R"({"apiKeyId":"k-1"})",
       bearer},
      {"usageSummary",
       with({{"startDate", "2026-01-01"}, {"endDate", "2026-01-31"}}),
       {},
       "POST",
       "/client/usage/summary",
       R"({"endDate":"2026-01-31","startDate":"2026-01-01"})",
       bearer},
      {"usageTrend", extra, {}, "GET", "/client/usage/trend", {}, bearer},
      {"modelUsage",
       with({{"startDate", "s"}, {"endDate", "e"}, {"pageNo", 2}, {"pageSize", 10}}),
       {},
       "POST",
       "/client/usage/model-usage/page",
       R"({"endDate":"e","pageNo":2,"pageSize":10,"startDate":"s"})",
       bearer},
      {"consumption",
       with({{"startDate", "s"},
             {"endDate", "e"},
             {"pageNo", 1},
             {"pageSize", 50},
             {"requestId", "r"},
             {"apiKeyName", "k"},
             {"modelCode", "m"},
             {"status", "ok"}}),
       {},
       "POST",
       "/client/usage/consumption-records/page",
       R"({"apiKeyName":"k","endDate":"e","modelCode":"m","pageNo":1,"pageSize":50,"requestId":"r","startDate":"s","status":"ok"})",
       bearer},
      {"recordDetails",
       with({{"requestId", "req-1"}}),
       {},
       "POST",
       "/client/usage/consumption-records/details",
       R"({"requestId":"req-1"})",
       bearer},
      {"ticketConfig", extra, {}, "GET", "/client/support/tickets/config", {}, bearer},
      {"ticketCaptcha", extra, {}, "GET", "/client/support/tickets/captcha", {}, bearer},
      {"ticketPage",
       with({{"status", "open"}, {"category", 2}, {"pageNo", 1}, {"pageSize", 10}}),
       {},
       "POST",
       "/client/support/tickets/page",
       R"({"category":2,"pageNo":1,"pageSize":10,"status":"open"})",
       bearer},
      {"ticketDetail",
       with({{"ticketNo", "T-1"}}),
       {},
       "POST",
       "/client/support/tickets/detail",
       R"({"ticketNo":"T-1"})",
       bearer},
      {"ticketCreate",
       with({{"captchaId", "c"},
             {"captchaCode", "1234"},
             {"category", 1},
             {"title", "\xE6\x97\xA0\xE6\xB3\x95"},
             {"description", "d \"q\""},
             {"contactEmail", "a@b.c"},
             {"contactName", "N"}}),
       {},
       "POST",
       "/client/support/tickets/create",
       R"({"captchaCode":"1234","captchaId":"c","category":1,"contactEmail":"a@b.c","contactName":"N","description":"d \"q\"","title":")"
       "\xE6\x97\xA0\xE6\xB3\x95"
       R"("})",
       bearer},
      {"ticketReply",
       with({{"ticketNo", "T-1"}, {"contentMarkdown", "**hi**"}, {"captchaId", "c"}, {"captchaCode", "9"}}),
       {},
       "POST",
       "/client/support/tickets/messages/create",
       R"({"captchaCode":"9","captchaId":"c","contentMarkdown":"**hi**","ticketNo":"T-1"})",
       bearer},
      {"codexModels", extra, {}, "GET", "/client/models/codex", {}, {}},
      {"publicModels", with({{"modelName", "gpt 5"}}), {}, "GET", "/client/models?modelName=gpt+5", {}, bearer},
      {"models", extra, "sk-model-1", "GET", "/v1/models", {}, "Bearer sk-model-1"},
      {"keyBalance", extra, "sk-model-1", "GET", "/v1/user/balance", {}, "Bearer sk-model-1"},
      // Last: the sign-in replaces the session the rows above rely on, and the
      // sign-out ends the new one.
      {"verifyCode",
       with({{"verificationCode", "123456"}, {"loginChallengeToken", "ch-1"}}),
       {},
       "POST",
       "/client/account/login/verify-email-code",
       R"({"loginChallengeToken":"ch-1","verificationCode":"123456"})",
       {}},
      {"logout", extra, {}, "POST", "/client/account/logout", {}, "Bearer session-token-1"},
  };
  // Ties the rows to the operation table: adding an operation without a row here fails before
  // anything is sent. Only the counts are compared, so a duplicated row could hide a missing one.
  ASSERT_EQ(table.size(), operation_table().size());

  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& e = table[i];
    auto outcome = run(e.operation, e.payload, e.model_key);
    EXPECT_TRUE(outcome.ok()) << e.operation << ": " << error_text(outcome);
    const auto log = fake_.requests();
    // Exactly one new entry per call shows that no operation sends a second request. It is an
    // ASSERT because the checks below read the last entry, which belongs to this row only if the
    // count is right.
    ASSERT_EQ(log.size(), i + 1) << e.operation;
    const auto& sent = log.back();
    EXPECT_EQ(sent.method, e.method) << e.operation;
    EXPECT_EQ(sent.target, e.target) << e.operation;
    EXPECT_EQ(sent.header_lines, expected_lines(e)) << e.operation;
    // The log holds an empty string for a request without a body, so this check cannot tell none
    // from empty; the Content-Length line compared above does.
    EXPECT_EQ(sent.body, e.body.value_or("")) << e.operation;
  }
}

TEST_F(PipelineTest, OperationNamesCompareByteForByte) {
  // Near misses in case, surrounding blanks and spelling, plus the empty name: none may be folded
  // or trimmed into a known operation.
  for (const char* name : {"Login", "login ", " login", "LOGIN", "", "verify_code"}) {
    // A fixed text: even a password equal to a word of it stays unscrubbed.
    auto outcome = run(name, Json{{"password", "Tavro"}});
    EXPECT_EQ(error_text(outcome),
              R"({"code":"unsupported_operation","message":"Unsupported Tavro operation","status":null})")
        << name;
  }
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(PipelineTest, SignedOutSessionOperationsStopBeforeSendingAndLogoutAnswersNull) {
  // The pagination is valid, so the refusal can only come from the missing session. The status is
  // 401 although no server answered, as the empty log below confirms.
  EXPECT_EQ(error_text(run("keys", Json{{"pageNo", 1}})), R"({"code":"401","message":"Login required","status":401})");
  // Satisfies every ticketCreate rule; a faulty ticket would be refused for its payload before the
  // session is looked at, and this test would check the wrong error.
  const Json ticket = {{"category", 1}, {"title", "t"}, {"description", "d"}, {"captchaId", "c"}, {"captchaCode", "1"}};
  EXPECT_EQ(error_text(run("ticketCreate", ticket)), R"({"code":"401","message":"Login required","status":401})");
  // Signing out while signed out succeeds with a null result and no request, unlike the other
  // session operations, which report an error.
  auto logout = run("logout");
  ASSERT_TRUE(logout.ok());
  EXPECT_TRUE(logout->is_null());
  EXPECT_TRUE(fake_.requests().empty());

  // None and Public operations still go out, without a credential.
  ASSERT_TRUE(run("codexModels").ok());
  // The same operation carries the bearer token in the table test above, where a session exists,
  // so its credential is optional and not forbidden.
  ASSERT_TRUE(run("publicModels").ok());
  ASSERT_TRUE(run("login", Json{{"email", "a@b.c"}, {"password", "pw"}}).ok());
  for (const auto& sent : fake_.requests()) EXPECT_FALSE(sent.header("Authorization").has_value()) << sent.target;
}

TEST_F(PipelineTest, ARefusedPayloadSendsNothingAndIsCheckedBeforeTheSession) {
  sign_in("tok-1");
  // Each entry breaks a rule of its own operation: a blank password, a five-digit code, a page
  // number written 1.0, a wrongly cased scene or status, an unknown key status, a category outside
  // 1 to 6. A session is present, so the payload alone can stop them.
  const std::pair<std::string, Json> refused[] = {
      {"login", Json{{"email", "a@b.c"}, {"password", " "}}},
      {"verifyCode", Json{{"loginChallengeToken", "ch"}, {"verificationCode", "12345"}}},
      {"keys", Json::parse(R"({"pageNo":1.0})")},
      {"wallet", Json{{"scene", "Pool"}}},
      {"updateKeyStatus", Json{{"apiKeyId", "k"}, {"status", "on"}}},
      {"ticketCreate", Json{{"category", 9}}},
      {"ticketPage", Json{{"status", "Open"}}},
  };
  for (const auto& [operation, payload] : refused) EXPECT_FALSE(run(operation, payload).ok()) << operation;
  EXPECT_TRUE(fake_.requests().empty());

  // Signed out, the payload's fault is still what is reported, not the missing sign-in.
  gateway_ = make_gateway(settings());
  // A page size of 101 is one above the limit of 100. If the session were checked first, this
  // would read "Login required" with status 401.
  EXPECT_EQ(error_text(run("keys", Json{{"pageSize", 101}})),
            R"({"code":"400","message":"Invalid pagination","status":null})");
  // The texts name members, never their values: a password equal to a word of them stays.
  EXPECT_EQ(error_text(run("login", Json{{"email", "a@b.c"}, {"password", "pw"}, {"pageNo", 0}})),
            R"({"code":"400","message":"Invalid pagination","status":null})");
  // The log belongs to the fake and not to the gateway, so this covers the calls made through both
  // gateways.
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(PipelineTest, DataThatBreaksItsContractIsOneErrorWithoutStatusOrRetryAfter) {
  sign_in("tok-1");
  // An answer that looks like a page but does not satisfy the contract for keys. The status 201
  // and the Retry-After header are set so the test can show that neither reaches the error: its
  // status stays null and no retry member appears.
  FakeAnswer half = FakeAnswer::business(Json{{"pageNo", 1}, {"pageSize", 20}, {"records", Json::array()}});
  half.status = 201;
  half.headers = {"Retry-After: 9"};
  fake_.script("/client/apikeys/page", half);
  EXPECT_EQ(error_text(run("keys")),
            R"({"code":"contract_error","message":"Unexpected Tavro response fields","status":null})");
  // The status is 200 and the body is well-formed JSON, so the refusal comes from checking the
  // fields and not from transport or parsing.
  fake_.script("/v1/user/balance", FakeAnswer::json(200, Json{{"balance", "12.5%"}, {"currency", "USD"}}));
  EXPECT_EQ(error_text(run("keyBalance", Json::object(), "sk-1")),
            R"({"code":"contract_error","message":"Unexpected Tavro response fields","status":null})");
  // One request for each call: an answer that breaks its contract is not asked for again.
  EXPECT_EQ(fake_.requests().size(), 2u);
}

TEST_F(PipelineTest, AModelKeyMustBeNonBlankAndIsSentExactlyAsGiven) {
  sign_in("tok-1");
  // Absent, empty and blank keys are treated alike, and blank includes Unicode white space. The
  // session opened above must not stand in for the missing key, or a request would show up in the
  // log.
  const std::optional<std::string> unusable[] = {std::nullopt, "", "   ", "\t\n", "\xE3\x80\x80" /* U+3000 */};
  for (const auto& key : unusable) {
    for (const char* operation : {"models", "keyBalance"}) {
      EXPECT_EQ(error_text(run(operation, Json::object(), key)),
                R"({"code":"invalid_api_key","message":"Model API Key required","status":401})");
    }
  }
  EXPECT_TRUE(fake_.requests().empty());

  ASSERT_TRUE(run("models", Json::object(), " sk-padded ").ok());
  // Index 3 is the Authorization line, after Host, User-Agent and Accept. The two spaces after
  // Bearer are the separator and the key's own leading blank, so the key is tested for blankness
  // but not trimmed.
  EXPECT_EQ(fake_.requests().at(0).header_lines.at(3), "Authorization: Bearer  sk-padded ");
}

TEST_F(PipelineTest, AModelKeyThatCannotFormAHeaderFailsAsANetworkErrorWithNothingSent) {
  // These keys are not blank, so they get past the invalid_api_key check and fail later, when the
  // header is formed. The last one needs an explicit length of 3, because building a string from
  // the bare literal would stop at the NUL and leave the usable key "sk".
  for (const std::string& key : std::vector<std::string>{"sk\n1", "sk\r1", "sk\x7F", std::string("sk\0", 3)}) {
    EXPECT_EQ(error_text(run("models", Json::object(), key)),
              R"({"code":"network_error","message":"Cannot connect to Tavro","status":null})");
  }
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(PipelineTest, OnlyListedMembersWithValuesAreForwardedUnchanged) {
  sign_in("tok-1");
  // An empty object, null and an array all give the body "{}": a payload that is not an object
  // counts as one without members, and the POST still sends a JSON object.
  ASSERT_TRUE(run("wallet", Json::object()).ok());
  ASSERT_TRUE(run("wallet", nullptr).ok());
  ASSERT_TRUE(run("wallet", Json::array({1, 2})).ok());
  // A null member counts as absent, so only pageNo reaches the body.
  ASSERT_TRUE(run("keys", Json{{"pageNo", 1}, {"status", nullptr}}).ok());
  // Values must survive without conversion: 1.0 may not become 1, and 18446744073709551615, the
  // largest unsigned 64-bit integer, would be rounded if it passed through a double. The nested
  // object is forwarded whole, null rules and member lists applying only to the top level.
  const Json odd =
      Json::parse(R"({"pageNo":1,"requestId":1.0,"apiKeyName":18446744073709551615,"status":{"b":[1,"x"],"a":-0.5}})");
  ASSERT_TRUE(run("consumption", odd).ok());
  ASSERT_TRUE(run("balance", nullptr).ok());

  const auto log = fake_.requests();
  EXPECT_EQ(log.at(0).body, "{}");
  EXPECT_EQ(log.at(1).body, "{}");
  EXPECT_EQ(log.at(2).body, "{}");
  EXPECT_EQ(log.at(3).body, R"({"pageNo":1})");
  EXPECT_EQ(log.at(4).body,
            R"({"apiKeyName":18446744073709551615,"pageNo":1,"requestId":1.0,"status":{"a":-0.5,"b":[1,"x"]}})");
  // A GET operation has no body, not even the "{}" that wallet sends for an empty payload.
  EXPECT_EQ(log.at(5).body, "");
}

TEST_F(PipelineTest, PublicModelsSendsOnlyAStringModelNameAsItsQuery) {
  sign_in("tok-1");
  // A number or null leaves the query out entirely, while an empty string still produces
  // "modelName=". In the last case a space becomes +, & becomes %26 and = becomes %3D, so the
  // value cannot split into further parameters.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "/client/models"},
      {Json{{"modelName", 5}}, "/client/models"},
      {Json{{"modelName", nullptr}}, "/client/models"},
      {Json{{"modelName", ""}}, "/client/models?modelName="},
      {Json{{"modelName", "claude sonnet&4=x"}}, "/client/models?modelName=claude+sonnet%264%3Dx"},
  };
  for (const auto& [payload, target] : cases) {
    ASSERT_TRUE(run("publicModels", payload).ok());
    EXPECT_EQ(fake_.requests().back().target, target) << payload.dump();
    EXPECT_EQ(fake_.requests().back().body, "");
  }
}

TEST(PipelineParts, ForwardingQueryPairsAndCredentials) {
  // Only c survives: a is not listed, b is listed but null, and z is listed but not in the
  // payload.
  EXPECT_EQ(forward_payload_fields(Json{{"a", 1}, {"b", nullptr}, {"c", 3}}, {"c", "b", "z"}), Json({{"c", 3}}));
  EXPECT_EQ(forward_payload_fields(Json("text"), {"a"}), Json::object());
  EXPECT_EQ(query_pair_from_field("n", Json("v")),
            std::make_optional(std::make_pair(std::string("n"), std::string("v"))));
  EXPECT_FALSE(query_pair_from_field("n", Json(true)).has_value());
  EXPECT_EQ(non_blank_model_key(std::string(" k ")), std::string(" k "));
  EXPECT_FALSE(non_blank_model_key(std::string("\xC2\xA0")).has_value());  // U+00A0 is white space
  // A credential that is present passes through unchanged; an absent one becomes an error, as the
  // next line shows for the model key.
  EXPECT_EQ(*login_required_error(std::string("t")), "t");
  EXPECT_EQ(invalid_api_key_error(std::nullopt).error().status, 401);
}

// The tests in this group replace gateway_ with one built from altered settings, so the fixture
// itself adds nothing.
class TimeLimitTest : public GatewayFixture {};

TEST_F(TimeLimitTest, ProfileHasItsOwnShorterLimitAndTheOthersTheClientsLimit) {
  auto s = settings();
  s.total_timeout = 5s;
  s.profile_timeout = 300ms;
  gateway_ = make_gateway(s);
  // Signing in has to follow the replacement of gateway_, since a new gateway starts without a
  // session.
  sign_in("tok-1");
  FakeAnswer slow = FakeGateway::default_answer("GET", "/client/dashboard/profile");
  // One second lies between the two limits: it exceeds the 300 ms for profile but not the 5 s for
  // other operations, so the same delay must fail the one and pass the other.
  slow.delay = 1s;
  fake_.script("/client/dashboard/profile", slow);
  FakeAnswer slow_balance = FakeGateway::default_answer("GET", "/client/dashboard/balance-summary");
  slow_balance.delay = 1s;
  fake_.script("/client/dashboard/balance-summary", slow_balance);
  EXPECT_EQ(error_text(run("profile")), R"({"code":"timeout","message":"Tavro request timed out","status":null})");
  EXPECT_TRUE(run("balance").ok());
}

TEST_F(TimeLimitTest, AConnectionThatCannotBeMadeInTimeIsATimeout) {
  // Only the connect limit is shortened here. Running out of it must give the timeout code, not
  // the network_error of a connection that is refused.
  auto s = settings(fake_.stalled_handshake_origin());
  s.connect_timeout = 300ms;
  gateway_ = make_gateway(s);
  EXPECT_EQ(error_text(run("codexModels")), R"({"code":"timeout","message":"Tavro request timed out","status":null})");
}

TEST_F(TimeLimitTest, AnUncertainKeyCreationSaysSoAndIsSentOnce) {
  // The shared tail of both expected errors. Each check puts its own code in front, so the message
  // must be the same whether the answer came too late or the connection was dropped.
  const std::string uncertain =
      R"("message":"Key creation result is uncertain; refresh the Key list before retrying","status":null})";
  auto s = settings();
  s.total_timeout = 300ms;
  gateway_ = make_gateway(s);
  sign_in("tok-1");

  FakeAnswer slow = FakeAnswer::business(Json::object());
  // The server receives the request but answers long after the 300 ms limit, so the client cannot
  // know whether the key was created.
  slow.delay = 1s;
  fake_.script("/client/apikeys/create", slow);
  EXPECT_EQ(error_text(run("createKey", Json{{"keyName", "k"}})), R"({"code":"timeout",)" + uncertain);

  FakeAnswer drop;
  drop.close_without_answer = true;
  fake_.script("/client/apikeys/create", drop);
  EXPECT_EQ(error_text(run("createKey", Json{{"keyName", "k"}})), R"({"code":"network_error",)" + uncertain);
  EXPECT_EQ(fake_.requests().size(), 2u);  // one request per call, never a silent second

  // The same dropped connection on a listing gives the plain message: the warning about an
  // uncertain result belongs to key creation.
  FakeAnswer other_drop = drop;
  fake_.script("/client/apikeys/page", other_drop);
  EXPECT_EQ(error_text(run("keys")), R"({"code":"network_error","message":"Cannot connect to Tavro","status":null})");
  EXPECT_EQ(fake_.requests().size(), 3u);
}

TEST_F(TimeLimitTest, NoConnectionAtAllIsANetworkError) {
  std::string closed_origin;
  {
    // The fake goes out of scope at the closing brace, leaving an origin where nothing listens any
    // more; the string is declared outside so that it outlives the server.
    FakeGateway gone;
    closed_origin = gone.origin();
  }
  gateway_ = make_gateway(settings(closed_origin));
  EXPECT_EQ(error_text(run("codexModels")),
            R"({"code":"network_error","message":"Cannot connect to Tavro","status":null})");
}

TEST(BuildGateway, AClientThatCannotBeBuiltIsTheStaticConfigurationError) {
  testing::TempDir dir;
  GatewaySettings settings;
  // The trailing slash is what makes the build fail; the same origin without it builds below.
  settings.origin = "https://127.0.0.1:18443/";
  auto built =
      build_gateway(settings, std::make_unique<DpapiSessionStore>(dir.path(), testing::test_data_protection()));
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "static HTTP client configuration");
  settings.origin = "https://127.0.0.1:18443";
  auto gateway =
      build_gateway(settings, std::make_unique<DpapiSessionStore>(dir.path(), testing::test_data_protection()));
  ASSERT_TRUE(gateway.ok());
  // The state is read through the lock. A new gateway starts at generation zero, with no session
  // and with the restore not yet done.
  auto state = (*gateway)->session.lock();
  ASSERT_TRUE(state.ok());
  EXPECT_EQ((*state)->generation, 0u);
  EXPECT_FALSE((*state)->session.has_value());
  EXPECT_FALSE((*state)->restored);
  EXPECT_FALSE((*state)->clear_pending);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // nothing is read or written at construction
}

}  // namespace
}  // namespace tavro::gateway
