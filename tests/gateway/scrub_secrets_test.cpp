/*
 * Checks that secrets become [REDACTED] at three levels: in plain text, in the values of a
 * GatewayError, and in errors returned by run() after the fake gateway has quoted the secrets
 * back. Replacement works on the error's values before they are written as JSON, so the output
 * still parses whatever characters a secret has. Errors raised before a request is sent keep their
 * fixed text.
 */
#include "gateway/scrub_secrets.h"

#include <gtest/gtest.h>

#include "gateway_fixture.h"

namespace tavro::gateway {
namespace {

using testing::FakeAnswer;

TEST(ScrubSecrets, ReplacesLeftToRightWithoutOverlapInListOrder) {
  EXPECT_EQ(scrub_secrets("aaa", {"aa"}), "[REDACTED]a");
  // The order of the list decides: "a" takes all three letters and leaves nothing for "aa". With
  // the order turned round, "aa" takes the first two and "a" the last.
  EXPECT_EQ(scrub_secrets("aaa", {"a", "aa"}), "[REDACTED][REDACTED][REDACTED]");
  EXPECT_EQ(scrub_secrets("aaa", {"aa", "a"}), "[REDACTED][REDACTED]");
  // An empty secret is skipped; it would match at every position of the text.
  EXPECT_EQ(scrub_secrets("pw and pw", {"", "pw"}), "[REDACTED] and [REDACTED]");
  EXPECT_EQ(scrub_secrets("nothing here", {"secret", ""}), "nothing here");
  EXPECT_EQ(scrub_secrets("", {"x"}), "");
}

TEST(ScrubSecrets, WorksOnTheErrorsValuesSoEscapingCannotHideASecret) {
  GatewayError error = gateway_error("E", "bad \"p\\w\" and p\\w", 400);
  // In the JSON text the secret reads "p\\w"; as a value it is found.
  const auto scrubbed = scrub_error(error, {"p\\w"});
  EXPECT_EQ(scrubbed.to_text(), R"({"code":"E","message":"bad \"[REDACTED]\" and [REDACTED]","status":400})");
  const auto quoted = scrub_error(gateway_error("E", R"(say "hi")"), {R"("hi")"});
  EXPECT_EQ(quoted.to_text(), R"({"code":"E","message":"say [REDACTED]","status":null})");
}

TEST(ScrubSecrets, AShortSecretCannotBreakTheTextOrDropSessionExpired) {
  GatewayError expired{"session_expired", "Session expired", 401, std::string("120"), true};
  // Each of these occurs somewhere in the JSON text. Replaced there, "1" would turn 401 into
  // 40[REDACTED] and a quote would end a string early. Status and sessionExpired are not strings
  // and stay as they are.
  for (const char* secret : {"1", "s", "\"", ":", "e", "true"}) {
    const std::string text = scrub_error(expired, {secret}).to_text();
    auto parsed = parse_json(text);
    ASSERT_TRUE(parsed.ok()) << secret << ": " << text;
    EXPECT_EQ((*parsed)["sessionExpired"], true) << secret;
    EXPECT_EQ((*parsed)["status"], 401) << secret;
    EXPECT_TRUE((*parsed)["code"].is_string()) << secret;
  }
  EXPECT_EQ(
      scrub_error(expired, {"1"}).to_text(),
      R"({"code":"session_expired","message":"Session expired","retryAfter":"[REDACTED]20","sessionExpired":true,"status":401})");
}

class ScrubbedCallTest : public GatewayFixture {};

TEST_F(ScrubbedCallTest, EveryErrorFromSendingLosesTheCallsSecrets) {
  sign_in("tok-S3CR3T");
  const Json payload = {
      {"password", "p\"w\\1"}, {"verificationCode", "123456"}, {"loginChallengeToken", "chal-1"}, {"modelName", "x"}};
  // The gateway quotes every secret back, one of them in the code and the Retry-After.
  const Json body = {{"code", "E-chal-1"}, {"codeMsg", "tok-S3CR3T| mk |p\"w\\1|123456|chal-1|tok-S3CR3T"}};
  FakeAnswer answer = FakeAnswer::json(429, body);
  answer.headers = {"Retry-After: 123456"};
  fake_.script("/client/models", answer);
  // The key is passed with its blanks, and the gateway quotes it as "| mk |". No blank is left
  // between the bars in the expected message, so the untrimmed form was replaced.
  auto outcome = run("publicModels", payload, " mk ");
  EXPECT_EQ(
      error_text(outcome),
      R"({"code":"E-[REDACTED]","message":"[REDACTED]|[REDACTED]|[REDACTED]|[REDACTED]|[REDACTED]|[REDACTED]","retryAfter":"[REDACTED]","status":429})");
}

TEST_F(ScrubbedCallTest, TheModelKeyIsScrubbedAsSentAndTrimmedAndNonStringMembersAreNoSecrets) {
  fake_.script("/v1/user/balance",
               FakeAnswer::json(400, Json{{"code", "K"}, {"codeMsg", "key  sk-1  pin 4242 mk sk-1"}}));
  // The first occurrence has two blanks on either side and goes as a whole, hence
  // "key[REDACTED]pin"; the last one matches the trimmed key. The password is the number 4242, so
  // that text stays.
  auto outcome = run("keyBalance", Json{{"password", 4242}}, "  sk-1  ");
  EXPECT_EQ(error_text(outcome), R"({"code":"K","message":"key[REDACTED]pin 4242 mk [REDACTED]","status":400})");
}

TEST_F(ScrubbedCallTest, AShortSecretLeavesTheStatusAndTheJsonIntact) {
  sign_in("1");
  fake_.script("/client/dashboard/balance-summary",
               FakeAnswer::json(401 + 100, Json{{"code", "E1"}, {"codeMsg", "x1"}}));
  // The token "1" also occurs in the status 501, which is a number and keeps its digits.
  EXPECT_EQ(error_text(run("balance")), R"({"code":"E[REDACTED]","message":"x[REDACTED]","status":501})");
}

TEST_F(ScrubbedCallTest, ErrorsRaisedBeforeSendingAreNotScrubbed) {
  // The fixed texts could only "leak" what they always say.
  EXPECT_EQ(error_text(run("keys", Json{{"password", "Login"}})),
            R"({"code":"401","message":"Login required","status":401})");
  // A blank key is no usable key, and as a secret it would have eaten every blank.
  EXPECT_EQ(error_text(run("models", Json::object(), " ")),
            R"({"code":"invalid_api_key","message":"Model API Key required","status":401})");
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace tavro::gateway
