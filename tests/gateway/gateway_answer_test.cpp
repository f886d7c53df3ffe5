/*
 * Checks how an answer from the gateway becomes either data or an error with a code, a message and
 * a status. Each test scripts an answer for a path on the fake gateway, runs an operation through
 * the real pipeline and compares the outcome as JSON text. The cases follow the stages of reading:
 * session expiry, JSON parsing, failed status, envelope, and the operation's own contract. The
 * held session is shared state that an answer can end, so check signs in again before each case.
 * The last test and the ModelsList one call the functions directly, without a gateway.
 */
#include "gateway/gateway_answer.h"

#include <gtest/gtest.h>

#include "gateway_fixture.h"

namespace tavro::gateway {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;

// Body and status are sent as given, with no envelope added, so a case can hold malformed JSON or
// none. Each header is a whole line, name and value together.
FakeAnswer raw(int status, std::string body, std::vector<std::string> headers = {}) {
  FakeAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.headers = std::move(headers);
  return answer;
}

// The operation and the path must belong together, since the answer is scripted by path but the
// call is made by operation. The expected text is compared literally, so its members must stand in
// the alphabetical order of the output: code, message, retryAfter, sessionExpired, status.
struct AnswerCase {
  std::string name;
  std::string operation;
  std::string path;
  FakeAnswer answer;
  std::string expected;  // the error's JSON text
  // Comes last and has a default, so that only the rows for model API operations need to name a
  // key.
  std::optional<std::string> model_key = std::nullopt;
};

class AnswerTest : public GatewayFixture {
 protected:
  // The first sign-in also builds the gateway. A test that puts another one in gateway_ has to
  // sign in again, because the session is held by the gateway object.
  void SetUp() override { sign_in("tok-1"); }

  // A payload that passes the operation's own checks, so the answer is what is tested.
  static Json passing_payload(const std::string& operation) {
    // Of the operations run here, only login needs members in its payload; the others get an empty
    // object.
    if (operation == "login") return Json{{"email", "a@b.c"}, {"password", "pw"}};
    return Json::object();
  }

  // Each case starts signed in: an answer that ends the session must find one.
  void check(const std::vector<AnswerCase>& cases) {
    // The answer must be scripted before the operation runs. A mismatch does not stop the loop, so
    // one run reports every failing row, and an unexpected success shows up as the "(succeeded:
    // ...)" marker with its data.
    for (const auto& c : cases) {
      sign_in("tok-1");
      fake_.script(c.path, c.answer);
      EXPECT_EQ(error_text(run(c.operation, passing_payload(c.operation), c.model_key)), c.expected) << c.name;
    }
  }
};

TEST_F(AnswerTest, FailedStatusesNameTheGatewaysCodeAndMessageOrTheStatus) {
  // Code and message are looked up separately: first inside the error object, then in code and
  // codeMsg. The first one present decides, even with the wrong type. With /error/code 7 and code
  // "X" the result is the status text "500", not "X", while the message still comes from codeMsg
  // because /error/message is absent. A body that is not JSON is reported as such before any of
  // this, whatever the status, and its Retry-After is left out.
  check({
      {"error object first", "balance", "/client/dashboard/balance-summary",
       raw(500, R"({"error":{"code":"E_UP","message":"Upstream down"},"code":"X","codeMsg":"ignored"})"),
       R"({"code":"E_UP","message":"Upstream down","status":500})"},
      {"envelope members", "keys", "/client/apikeys/page", raw(400, R"({"code":"API_KEY_001","codeMsg":"Bad key"})"),
       R"({"code":"API_KEY_001","message":"Bad key","status":400})"},
      {"a numeric /error/code hides code", "balance", "/client/dashboard/balance-summary",
       raw(500, R"({"error":{"code":7},"code":"X","codeMsg":"Boom"})"),
       R"({"code":"500","message":"Boom","status":500})"},
      {"a numeric /error/message hides codeMsg", "balance", "/client/dashboard/balance-summary",
       raw(503, R"({"error":{"message":5},"codeMsg":"Fallback","code":"S"})"),
       R"({"code":"S","message":"Tavro request failed","status":503})"},
      {"an error that is not an object holds no pointer", "balance", "/client/dashboard/balance-summary",
       raw(500, R"({"error":"text","code":"C","codeMsg":"M"})"), R"({"code":"C","message":"M","status":500})"},
      {"an empty code is a code", "wallet", "/client/wallet/overview", raw(409, R"({"code":"","codeMsg":"Empty"})"),
       R"({"code":"","message":"Empty","status":409})"},
      {"a body that is not an object", "balance", "/client/dashboard/balance-summary", raw(404, "[1,2]"),
       R"({"code":"404","message":"Tavro request failed","status":404})"},
      {"a numeric code", "balance", "/client/dashboard/balance-summary", raw(500, R"({"code":500})"),
       R"({"code":"500","message":"Tavro request failed","status":500})"},
      {"not JSON", "balance", "/client/dashboard/balance-summary",
       raw(502, "<html>Bad gateway</html>", {"Content-Type: text/html", "Retry-After: 30"}),
       R"({"code":"contract_error","message":"Tavro did not return valid JSON","status":502})"},
      {"an empty body", "balance", "/client/dashboard/balance-summary", raw(204, ""),
       R"({"code":"contract_error","message":"Tavro did not return valid JSON","status":204})"},
  });
}

TEST_F(AnswerTest, TheBusinessEnvelopeMustCarryAStringCodeAndData) {
  // On a 2xx status the code is checked before the data. The string "200" means success, another
  // string is a business error with codeMsg as its message, and a number, even 200, is a broken
  // contract. The fallback message differs from the one for failed statuses, which tells the two
  // routes apart.
  check({
      {"business error", "login", "/client/account/login", raw(200, R"({"code":"ACC_011","codeMsg":"Wrong password"})"),
       R"({"code":"ACC_011","message":"Wrong password","status":200})"},
      {"business error without a message", "login", "/client/account/login",
       raw(200, R"({"code":"ACC_011","codeMsg":3})"),
       R"({"code":"ACC_011","message":"Tavro business request failed","status":200})"},
      {"numeric code", "balance", "/client/dashboard/balance-summary", raw(200, R"({"code":200,"data":{}})"),
       R"({"code":"contract_error","message":"Missing business response code","status":200})"},
      {"no code", "balance", "/client/dashboard/balance-summary", raw(201, R"({"data":{}})"),
       R"({"code":"contract_error","message":"Missing business response code","status":201})"},
      {"an array", "balance", "/client/dashboard/balance-summary", raw(200, R"([{"code":"200"}])"),
       R"({"code":"contract_error","message":"Missing business response code","status":200})"},
      {"no data", "balance", "/client/dashboard/balance-summary", raw(200, R"({"code":"200"})"),
       R"({"code":"contract_error","message":"Missing business response data","status":200})"},
      {"a 401 business code of an unchecked operation", "login", "/client/account/login", raw(200, R"({"code":"401"})"),
       R"({"code":"401","message":"Tavro business request failed","status":200})"},
  });
  // Null data is data: it reaches the operation's contract, which alone decides.
  fake_.script("/client/dashboard/balance-summary", raw(200, R"({"code":"200","data":null})"));
  // The status is null because the HTTP answer itself was accepted and only the fields failed. The
  // balance contract refuses null data, while that of logout, below, takes it.
  EXPECT_EQ(error_text(run("balance")),
            R"({"code":"contract_error","message":"Unexpected Tavro response fields","status":null})");
  fake_.script("/client/account/logout", raw(200, R"({"code":"200","data":null})"));
  auto null_data = run("logout");
  // Must stop the test on failure, since the next line looks into the outcome.
  ASSERT_TRUE(null_data.ok()) << error_text(null_data);
  EXPECT_TRUE(null_data->is_null());
}

TEST_F(AnswerTest, GatewayDataPassesAsSentExtraMembersIncludedAndUnscrubbed) {
  // The plainApiKey value equals the token signed in by SetUp, so any scrubbing of that token from
  // the answer would change the data and fail the comparison. The members extra and more show that
  // unknown ones are kept.
  const Json data = {{"records", Json::array({Json{{"apiKeyId", "k-1"},
                                                   {"keyName", "default"},
                                                   {"keyPrefix", "sk-tavro"},
                                                   {"status", "active"},
                                                   {"plainApiKey", "tok-1"},
                                                   {"extra", {{"x", 1.5}}}}})},
                     {"pageNo", 1},
                     {"pageSize", 20},
                     {"total", 1},
                     {"more", nullptr}};
  fake_.script("/client/apikeys/page", FakeAnswer::business(data));
  auto outcome = run("keys");
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome, data);  // the session token inside data is data, never scrubbed
}

TEST_F(AnswerTest, RetryAfterIsKeptOnEnvelopeErrorsWhenItIsPlainText) {
  // The rows share this body and vary the header. Tab and printable ASCII are accepted, and an
  // empty value is kept as "". A control byte or one above 0x7E drops only the retryAfter member
  // and leaves the rest of the error as it was. The header name matches in any letter case, and
  // the first of two headers wins.
  const std::string body = R"({"code":"RATE_LIMIT","codeMsg":"Slow down"})";
  check({
      {"seconds", "balance", "/client/dashboard/balance-summary", raw(429, body, {"Retry-After: 30"}),
       R"({"code":"RATE_LIMIT","message":"Slow down","retryAfter":"30","status":429})"},
      {"a date with a tab", "balance", "/client/dashboard/balance-summary",
       raw(429, body, {"Retry-After: Wed, 21 Oct\t2026 07:28:00 GMT"}),
       R"({"code":"RATE_LIMIT","message":"Slow down","retryAfter":"Wed, 21 Oct\t2026 07:28:00 GMT","status":429})"},
      {"present but empty", "balance", "/client/dashboard/balance-summary", raw(429, body, {"Retry-After:"}),
       R"({"code":"RATE_LIMIT","message":"Slow down","retryAfter":"","status":429})"},
      {"the first of two", "balance", "/client/dashboard/balance-summary",
       raw(429, body, {"retry-after: 5", "Retry-After: 9"}),
       R"({"code":"RATE_LIMIT","message":"Slow down","retryAfter":"5","status":429})"},
      {"a byte above 0x7E", "balance", "/client/dashboard/balance-summary", raw(429, body, {"Retry-After: 3\xC2\xA0"}),
       R"({"code":"RATE_LIMIT","message":"Slow down","status":429})"},
      {"a control byte", "balance", "/client/dashboard/balance-summary", raw(429, body, {"Retry-After: 3\x01"}),
       R"({"code":"RATE_LIMIT","message":"Slow down","status":429})"},
      {"on a 2xx envelope error too", "balance", "/client/dashboard/balance-summary",
       raw(200, R"({"code":200})", {"Retry-After: 1"}),
       R"({"code":"contract_error","message":"Missing business response code","retryAfter":"1","status":200})"},
      {"never on unreadable JSON", "balance", "/client/dashboard/balance-summary", raw(503, "busy", {"Retry-After: 1"}),
       R"({"code":"contract_error","message":"Tavro did not return valid JSON","status":503})"},
  });
}

TEST_F(AnswerTest, ModelApiAnswersAreWholeObjectsWithoutAnErrorMember) {
  // These operations have no business envelope, so the presence of an error member is what marks a
  // failure on a 2xx status, even when its value is null. For models, a code of 0 or 200.0 is
  // turned into such an error payload first; the integer 200 is accepted, as a later test shows.
  check({
      {"an array", "keyBalance", "/v1/user/balance", raw(200, "[]"),
       R"({"code":"contract_error","message":"Model API response must be an object","status":200})", "sk-1"},
      {"an error payload", "keyBalance", "/v1/user/balance", raw(200, R"({"error":null,"balance":1})"),
       R"({"code":"contract_error","message":"Model API returned an error payload","status":200})", "sk-1"},
      {"a failed status", "keyBalance", "/v1/user/balance",
       raw(401, R"({"error":{"code":"invalid_key","message":"Key revoked"}})"),
       R"({"code":"invalid_key","message":"Key revoked","status":401})", "sk-1"},
      {"models code 0", "models", "/v1/models", raw(200, R"({"code":0,"data":[]})"),
       R"({"code":"contract_error","message":"Model API returned an error payload","status":200})", "sk-1"},
      {"models code 200.0", "models", "/v1/models", raw(200, R"({"code":200.0,"data":[]})"),
       R"({"code":"contract_error","message":"Model API returned an error payload","status":200})", "sk-1"},
      {"models failed status, not reshaped", "models", "/v1/models", raw(500, R"({"code":0})"),
       R"({"code":"500","message":"Tavro request failed","status":500})", "sk-1"},
  });
  // Without an envelope the whole body is the outcome, including members the contract does not
  // know.
  fake_.script("/v1/user/balance", raw(200, R"({"balance":"1.5","currency":"USD","more":[1]})"));
  EXPECT_EQ(*run("keyBalance", Json::object(), "sk-1"),
            Json::parse(R"({"balance":"1.5","currency":"USD","more":[1]})"));
}

TEST_F(AnswerTest, TheModelListIsReshapedBeforeItsEnvelopeIsRead) {
  // A bare array of strings becomes a list of objects with an id. An object without an id takes it
  // from its name and keeps its other members, so {"name":"n","x":1} gains "id":"n". The
  // envelope's code is gone from the result.
  const std::pair<std::string, std::string> cases[] = {
      {R"(["a","b"])", R"({"data":[{"id":"a"},{"id":"b"}],"object":"list"})"},
      {R"({"code":"200","data":[{"name":"n","x":1}]})", R"({"data":[{"id":"n","name":"n","x":1}],"object":"list"})"},
  };
  for (const auto& [body, expected] : cases) {
    fake_.script("/v1/models", raw(200, body));
    auto outcome = run("models", Json::object(), "sk-1");
    ASSERT_TRUE(outcome.ok()) << body << ": " << error_text(outcome);
    EXPECT_EQ(outcome->dump(), expected) << body;
  }
  // Items that the reshaping leaves without a text id, and a body it cannot read
  // as a list, reach the contract and fail there.
  EXPECT_EQ(read_models_list(Json::parse(R"({"code":200,"models":[{"id":5},3,null,[1],{}],"total":5})")).dump(),
            R"({"data":[{"id":5},3,null,[1],{"id":null}],"object":"list"})");
  // None of these bodies counts as an error payload, since the code is the integer 200 or absent.
  // They therefore get as far as the contract, which explains the null status.
  for (const char* body :
       {R"({"code":200,"models":[{"id":5},3,null,[1],{}],"total":5})", R"({"object":"list"})", R"([{}])"}) {
    fake_.script("/v1/models", raw(200, body));
    EXPECT_EQ(error_text(run("models", Json::object(), "sk-1")),
              R"({"code":"contract_error","message":"Unexpected Tavro response fields","status":null})")
        << body;
  }
}

// Calls the reshaping alone, so its result is seen before the envelope and contract checks.
TEST(ModelsList, ErrorPayloadsAndListPlaces) {
  // Any error member counts, even false, and so does any code other than the number 200 or the
  // exact text "200". The text is not read as a number, so "0200" fails, and a valid data array
  // does not rescue the code "ok". All of them collapse into the same single-member object.
  for (const char* body : {R"({"error":false})", R"({"code":null})", R"({"code":true})", R"({"code":"0200"})",
                           R"({"code":"ok","data":[]})", R"({"code":201})"}) {
    EXPECT_EQ(read_models_list(Json::parse(body)), Json({{"error", true}})) << body;
  }
  // "data" wins over "models" only when it is an array.
  EXPECT_EQ(read_models_list(Json::parse(R"({"data":{"x":1},"models":["m"]})")),
            Json::parse(R"({"object":"list","data":[{"id":"m"}]})"));
  EXPECT_EQ(read_models_list(Json::parse(R"({"code":"200","data":["x"]})")),
            Json::parse(R"({"object":"list","data":[{"id":"x"}]})"));
  // A value that is neither an array nor an object comes back unchanged, which leaves the refusal
  // to the later checks.
  EXPECT_EQ(read_models_list(Json("text")), Json("text"));
}

TEST_F(AnswerTest, SessionCheckedAnswersThatEndTheSessionGoToTheExpiryHandling) {
  // Which answers reach the expiry handling (which ends the held session with the
  // answer's status) and which reach the envelope instead.
  auto expiry = [](int status) {
    // The status stands in the text as a bare number, as in the other expected errors.
    return R"({"code":"session_expired","message":"Session expired","sessionExpired":true,"status":)" +
           std::to_string(status) + "}";
  };
  // For a session-checked operation a 401 status is enough by itself. Otherwise the body's code
  // must be the string "401" or "AUTH_001", and the status 400, 403 or a 2xx: the same AUTH_001
  // under 500 is an ordinary failure. A numeric 401 does not count, so that row falls back to the
  // status text "403". Login, logout, publicModels and the model API operations are not
  // session-checked and keep their envelope error.
  check({
      {"403 AUTH_001", "balance", "/client/dashboard/balance-summary", raw(403, R"({"code":"AUTH_001"})"), expiry(403)},
      {"400 AUTH_001", "wallet", "/client/wallet/overview", raw(400, R"({"code":"AUTH_001"})"), expiry(400)},
      {"200 with a string 401", "profile", "/client/dashboard/profile", raw(200, R"({"code":"401","data":{}})"),
       expiry(200)},
      {"201 AUTH_001", "keys", "/client/apikeys/page", raw(201, R"({"code":"AUTH_001"})"), expiry(201)},
      {"a plain 401", "keys", "/client/apikeys/page", raw(401, R"({"code":"X","codeMsg":"ignored"})"), expiry(401)},
      {"403 with a numeric 401", "balance", "/client/dashboard/balance-summary",
       raw(403, R"({"code":401,"codeMsg":"Forbidden here"})"),
       R"({"code":"403","message":"Forbidden here","status":403})"},
      {"500 AUTH_001 is an ordinary failure", "balance", "/client/dashboard/balance-summary",
       raw(500, R"({"code":"AUTH_001"})"), R"({"code":"AUTH_001","message":"Tavro request failed","status":500})"},
      {"401 on logout reads the envelope", "logout", "/client/account/logout", raw(401, "{}"),
       R"({"code":"401","message":"Tavro request failed","status":401})"},
      {"401 on login reads the envelope", "login", "/client/account/login",
       raw(401, R"({"code":"ACC_001","codeMsg":"Wrong password"})"),
       R"({"code":"ACC_001","message":"Wrong password","status":401})"},
      {"401 on publicModels reads the envelope", "publicModels", "/client/models",
       raw(401, R"({"error":{"code":"E"}})"), R"({"code":"E","message":"Tavro request failed","status":401})"},
      {"AUTH_001 on a model API operation", "keyBalance", "/v1/user/balance", raw(403, R"({"code":"AUTH_001"})"),
       R"({"code":"AUTH_001","message":"Tavro request failed","status":403})", "sk-1"},
  });
}

TEST_F(AnswerTest, ASessionChecked401IsAnsweredWithoutReadingItsBody) {
  auto s = settings();
  // Bounds the wait for the body that never comes, which the logout call below really sits
  // through.
  s.total_timeout = 2s;
  // The new gateway starts with its own session slot, so the token from SetUp is not in it and the
  // next line signs in again.
  gateway_ = make_gateway(s);
  sign_in("tok-1");
  // The body never comes: reading it would end in a time-out ("not valid JSON").
  FakeAnswer unauthorized = raw(401, R"({"code":)", {"Content-Length: 1000"});
  // The head promises 1000 bytes, but nothing more follows it, so whatever reads the body waits
  // until the limit.
  unauthorized.stall_after_head = true;
  fake_.script("/client/apikeys/page", unauthorized);
  EXPECT_EQ(error_text(run("keys")),
            R"({"code":"session_expired","message":"Session expired","sessionExpired":true,"status":401})");
  // An unchecked operation reads it, and so runs into the broken body.
  sign_in("tok-1");
  // The same answer now has to be read. The time-out while reading is reported as invalid JSON
  // with status 401, not as a timeout error, because the head had already arrived. The sign-in
  // before it is needed because the expiry ended the earlier session.
  fake_.script("/client/account/logout", unauthorized);
  EXPECT_EQ(error_text(run("logout")),
            R"({"code":"contract_error","message":"Tavro did not return valid JSON","status":401})");
}

TEST_F(AnswerTest, ABodyThatBreaksOffIsNotValidJsonWithTheStatus) {
  // The header announces 500 bytes and far fewer arrive. The status is kept although the body is
  // useless, but Retry-After is dropped as for other unreadable JSON.
  check({{"short body", "balance", "/client/dashboard/balance-summary",
          raw(200, R"({"code":"200","data":)", {"Content-Length: 500", "Retry-After: 3"}),
          R"({"code":"contract_error","message":"Tavro did not return valid JSON","status":200})"}});
}

TEST_F(AnswerTest, ARedirectIsAnAnswerWithItsOwnStatusAndIsNotFollowed) {
  // A 302 is handled like any failed status: its JSON body supplies code and message, and an HTML
  // body, as in the 307 below, is invalid JSON.
  FakeAnswer moved = raw(302, R"({"code":"MOVED","codeMsg":"Moved"})");
  moved.redirect = true;
  FakeAnswer moved_html = raw(307, "<a>here</a>");
  moved_html.redirect = true;
  check({{"json", "keys", "/client/apikeys/page", moved, R"({"code":"MOVED","message":"Moved","status":302})"},
         {"html", "codexModels", "/client/models/codex", moved_html,
          R"({"code":"contract_error","message":"Tavro did not return valid JSON","status":307})"}});
  // A client that followed either redirect would have left a request here.
  EXPECT_TRUE(fake_.second_requests().empty());
}

TEST(SendFailure, TimeoutsAndNetworkErrorsWithTheUncertainKeyCreation) {
  // The second argument tells a time-out (true) from a failed connection (false). No answer
  // arrived in either case, so the status is null.
  EXPECT_EQ(send_failure_error("keys", true).to_text(),
            R"({"code":"timeout","message":"Tavro request timed out","status":null})");
  EXPECT_EQ(send_failure_error("keys", false).to_text(),
            R"({"code":"network_error","message":"Cannot connect to Tavro","status":null})");
  // A time-out does not show whether the key was created, so creating keys has its own message
  // that asks for a look at the list before another attempt.
  EXPECT_EQ(send_failure_error("createKey", true).message,
            "Key creation result is uncertain; refresh the Key list before retrying");
}

}  // namespace
}  // namespace tavro::gateway
