/*
 * Sends real HTTPS requests to a local fake gateway and compares what it logged, and what the
 * client returned, with the exact expectation. The fixture owns one gateway per test; a test
 * scripts answers for a path, sends through a client built by the fixture, then reads the request
 * log. Two outcomes are kept apart throughout: a failure means no usable response head arrived,
 * while a response whose body broke off is still a success with its own body state. Tests that
 * expect nothing to be sent check that the log is empty.
 */
#include "platform/http_client.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/fake_gateway.h"

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakeGateway;

class HttpClientTest : public ::testing::Test {
 protected:
  // An empty origin selects the fixture's gateway. With trust_fake off, no extra CA is given, so
  // the gateway's certificate has nothing to vouch for it. The limits are generous by default, so
  // a test about time passes its own short ones.
  std::unique_ptr<HttpClient> client(std::string origin = "", std::chrono::milliseconds total = 10s,
                                     std::chrono::milliseconds connect = 5s, bool trust_fake = true) {
    HttpClientSettings settings;
    settings.origin = origin.empty() ? fake_.origin() : origin;
    settings.extra_ca_file = trust_fake ? fake_.ca_file().string() : "";
    settings.user_agent = "TestAgent/2";
    settings.total_timeout = total;
    settings.connect_timeout = connect;
    auto built = make_http_client(settings);
    EXPECT_TRUE(built.ok()) << built.error();
    return std::move(*built);
  }

  static HttpRequest get(std::string path) {
    HttpRequest request;
    request.path = std::move(path);
    return request;
  }

  FakeGateway fake_;
};

TEST_F(HttpClientTest, SendsExactlyTheCallersHeadersBesidesHostUserAgentAndLength) {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.path = "/client/apikeys/page";
  request.headers = {{"Accept", "application/json", false},
                     {"Authorization", "Bearer tok", true},
                     {"Content-Type", "application/json", false}};
  request.body = R"({"pageNo":1})";
  auto sent = client()->send(request);
  ASSERT_TRUE(sent.ok()) << sent.error().detail;
  EXPECT_EQ(sent->head.status, 200);

  const auto logged = fake_.requests().at(0);
  EXPECT_EQ(logged.method, "POST");
  EXPECT_EQ(logged.target, "/client/apikeys/page");
  // The whole list is compared in order, so an added, missing or moved header fails the test. The
  // body {"pageNo":1} is 12 bytes long, which gives the Content-Length.
  EXPECT_EQ(logged.header_lines,
            (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(fake_.port()), "User-Agent: TestAgent/2",
                                      "Accept: application/json", "Authorization: Bearer tok",
                                      "Content-Type: application/json", "Content-Length: 12"}));
  EXPECT_EQ(logged.body, R"({"pageNo":1})");
}

TEST_F(HttpClientTest, NoDefaultAcceptContentTypeOrExpectEvenForALargeBodyOrNone) {
  auto http = client();
  HttpRequest large;
  large.method = HttpMethod::Post;
  large.path = "/client/support/tickets/create";
  // Three MiB is well past the size at which a common library such as libcurl adds "Expect:
  // 100-continue" on its own; the header names below show that it must not appear.
  large.body = std::string(3 * 1024 * 1024, 'x');
  ASSERT_TRUE(http->send(large).ok());
  HttpRequest empty_post;
  empty_post.method = HttpMethod::Post;
  empty_post.path = "/client/account/logout";
  // A POST without a body still states a length of zero, while the GET after it carries no length
  // at all.
  ASSERT_TRUE(http->send(empty_post).ok());
  ASSERT_TRUE(http->send(get("/client/models")).ok());

  const auto log = fake_.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].body.size(), large.body->size());
  EXPECT_EQ(log[0].header_names(), (std::vector<std::string>{"Host", "User-Agent", "Content-Length"}));
  EXPECT_EQ(log[1].header_lines.back(), "Content-Length: 0");
  EXPECT_EQ(log[1].header_names(), (std::vector<std::string>{"Host", "User-Agent", "Content-Length"}));
  EXPECT_EQ(log[2].header_names(), (std::vector<std::string>{"Host", "User-Agent"}));
}

TEST_F(HttpClientTest, QueryPairsAreFormEncodedAndNoPairsMeanNoQuestionMark) {
  auto http = client();
  auto request = get("/client/models");
  request.query = {{"modelName", "gpt 5+x"}, {"b", ""}};
  ASSERT_TRUE(http->send(request).ok());
  ASSERT_TRUE(http->send(get("/client/models")).ok());
  // The space becomes a plus sign, so a real plus has to be written as %2B to stay distinct. An
  // empty value keeps its equals sign.
  EXPECT_EQ(fake_.requests().at(0).target, "/client/models?modelName=gpt+5%2Bx&b=");
  EXPECT_EQ(fake_.requests().at(1).target, "/client/models");
}

TEST_F(HttpClientTest, HeaderValuesWithControlCharactersAreRefusedBeforeAnythingIsSent) {
  auto http = client();
  // The explicit length of 3 keeps the zero byte in the string; built from the literal alone it
  // would end after "a".
  for (const std::string& bad : std::vector<std::string>{"a\nb", "a\rb", std::string("a\0b", 3), "a\x7F", "\x1B[0m"}) {
    auto request = get("/v1/models");
    request.headers = {{"Authorization", "Bearer " + bad, true}};
    auto sent = http->send(request);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().kind, HttpFailure::Kind::Refused);
    EXPECT_EQ(sent.error().detail.find(bad), std::string::npos);  // the value is never quoted
  }
  auto bad_name = get("/v1/models");
  // A space is not allowed in a header name, and a path may not carry its own query: pairs belong
  // in the request's query field, where they get encoded.
  bad_name.headers = {{"Bad Name", "x", false}};
  EXPECT_EQ(http->send(bad_name).error().kind, HttpFailure::Kind::Refused);
  auto bad_path = get("/v1/models?x=1");
  EXPECT_EQ(http->send(bad_path).error().kind, HttpFailure::Kind::Refused);
  // One check at the end covers all the refusals above, since any of them that reached the gateway
  // would have left an entry.
  EXPECT_TRUE(fake_.requests().empty());

  // A tab, bytes above 0x7F and an empty value are fine.
  auto fine = get("/v1/models");
  fine.headers = {{"X-Tab", "a\tb", false}, {"X-High", "\xC3\xA9", false}, {"X-Empty", "", false}};
  ASSERT_TRUE(http->send(fine).ok());
  const auto logged = fake_.requests().at(0);
  EXPECT_EQ(logged.header("X-Tab"), "a\tb");
  EXPECT_EQ(logged.header("X-High"), "\xC3\xA9");
  EXPECT_EQ(logged.header("X-Empty"), "");
}

TEST_F(HttpClientTest, AnswersKeepTheirStatusRawHeadersAndBody) {
  FakeAnswer answer;
  answer.status = 429;
  // Blanks around a value are trimmed, so "   30  " reads as "30". Lookup ignores case and gives
  // the first of repeated headers, and bytes that are not valid text come through unchanged.
  answer.headers = {"Retry-After:   30  ", "X-Twice: first", "x-twice: second", "X-Raw: \xFF\x01"};
  answer.body = "not json";
  fake_.script("/v1/models", answer);
  auto sent = client()->send(get("/v1/models"));
  ASSERT_TRUE(sent.ok());
  EXPECT_EQ(sent->head.status, 429);
  EXPECT_EQ(sent->head.header("retry-after"), "30");
  EXPECT_EQ(sent->head.header("X-TWICE"), "first");
  EXPECT_EQ(sent->head.header("X-Raw"), "\xFF\x01");
  EXPECT_FALSE(sent->head.header("X-Missing").has_value());
  EXPECT_EQ(sent->body_state, HttpBodyState::Complete);
  EXPECT_EQ(sent->body, "not json");
}

TEST_F(HttpClientTest, RedirectsAreHandedOnNotFollowed) {
  FakeAnswer answer = FakeAnswer::json(302, Json{{"code", "MOVED"}});
  answer.redirect = true;
  fake_.script("/client/models", answer);
  auto sent = client()->send(get("/client/models"));
  ASSERT_TRUE(sent.ok());
  EXPECT_EQ(sent->head.status, 302);
  // The Location points at the gateway's second origin, so a client that followed it would show up
  // in that origin's own log. A 302 is an ordinary response here, and the caller decides what to
  // do with it.
  EXPECT_EQ(sent->head.header("Location"), fake_.second_origin() + "/client/models");
  EXPECT_EQ(fake_.requests().size(), 1u);
  EXPECT_TRUE(fake_.second_requests().empty());
}

TEST_F(HttpClientTest, TimeLimitsAreTimeoutsAndTheRequestsOwnReplacesTheClients) {
  FakeAnswer slow = FakeAnswer::json(200, Json::object());
  slow.delay = 1500ms;
  fake_.script("/a", slow);
  fake_.script("/b", slow);
  // The answer takes 1500 ms, so the client's 300 ms limit ends the first call. The second call
  // sets 10 s on the request itself and outlasts the same delay.
  auto http = client("", 300ms);
  auto timed_out = http->send(get("/a"));
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error().kind, HttpFailure::Kind::Timeout);

  auto longer = get("/b");
  longer.timeout = 10s;
  EXPECT_TRUE(http->send(longer).ok());
}

TEST_F(HttpClientTest, AStalledHandshakeIsAConnectTimeout) {
  // The connect limit has to cover the TLS handshake as well, so 300 ms ends this call although
  // the whole request may take 30 s.
  auto http = client(fake_.stalled_handshake_origin(), 30s, 300ms);
  const auto started = std::chrono::steady_clock::now();
  auto sent = http->send(get("/client/models"));
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().kind, HttpFailure::Kind::Timeout);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);  // the connect limit, not the total one
}

TEST_F(HttpClientTest, NoConnectionOrADroppedOneIsANetworkFailureAndNothingIsSentTwice) {
  std::string closed_origin;
  {
    // The gateway goes away at the end of this block, which leaves a well-formed origin whose port
    // no longer answers.
    FakeGateway gone;
    closed_origin = gone.origin();
  }
  auto refused = client(closed_origin)->send(get("/x"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, HttpFailure::Kind::Network);

  FakeAnswer drop;
  drop.close_without_answer = true;
  fake_.script("/client/apikeys/create", drop);
  HttpRequest create;
  create.method = HttpMethod::Post;
  create.path = "/client/apikeys/create";
  create.body = "{}";
  auto dropped = client()->send(create);
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error().kind, HttpFailure::Kind::Network);
  // The connection drops after the request has arrived, so the client cannot know whether the
  // create took effect. A silent retry could create a second key; a single log entry shows there
  // was none.
  EXPECT_EQ(fake_.requests().size(), 1u);
}

TEST_F(HttpClientTest, CertificatesAreAlwaysVerified) {
  auto sent = client("", 10s, 5s, /*trust_fake=*/false)->send(get("/client/models"));
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().kind, HttpFailure::Kind::Network);
  // Verification fails during the handshake, before any part of the request is written.
  EXPECT_TRUE(fake_.requests().empty());
  // A CA of another fake does not vouch for this one.
  FakeGateway other;
  HttpClientSettings settings{fake_.origin(), other.ca_file().string(), "a", 10s, 5s};
  EXPECT_FALSE((*make_http_client(settings))->send(get("/client/models")).ok());
}

TEST_F(HttpClientTest, ABodyThatBreaksOffIsIncompleteAndOneNotWantedIsNeverRead) {
  FakeAnswer short_body;
  // The head promises 100 bytes but the body holds 8, so the shortfall can be noticed only by
  // comparing the two.
  short_body.headers = {"Content-Length: 100"};
  short_body.body = R"({"code":)";
  fake_.script("/a", short_body);
  FakeAnswer stalled = short_body;
  stalled.stall_after_head = true;
  fake_.script("/b", stalled);
  fake_.script("/c", stalled);

  // The one-second limit runs out on "/b" after the head has arrived. That makes the result a
  // response with status 200 and an incomplete body, not a Timeout failure.
  auto http = client("", 1s);
  auto broken = http->send(get("/a"));
  ASSERT_TRUE(broken.ok());
  EXPECT_EQ(broken->body_state, HttpBodyState::Incomplete);
  auto timed_out = http->send(get("/b"));
  ASSERT_TRUE(timed_out.ok());
  EXPECT_EQ(timed_out->head.status, 200);
  EXPECT_EQ(timed_out->body_state, HttpBodyState::Incomplete);

  std::optional<std::uint16_t> seen_status;
  // The callback gets the head before the body is read, and returning false declines the body.
  // This answer stalls just like "/b", so NotRead rather than Incomplete shows that the client did
  // not wait for it.
  auto declined = http->send(get("/c"), [&](const HttpResponseHead& head) {
    seen_status = head.status;
    return false;
  });
  ASSERT_TRUE(declined.ok());
  EXPECT_EQ(seen_status, 200);
  EXPECT_EQ(declined->body_state, HttpBodyState::NotRead);
}

TEST_F(HttpClientTest, OneClientServesSeveralThreadsAtOnce) {
  auto http = client();
  FakeAnswer held = FakeAnswer::json(200, Json{{"ok", true}});
  held.hold_until_requests = 6;  // nobody is answered before all six are under way
  // The answer is scripted once for each of the six requests. If the client let only one call run
  // at a time, the gateway would never see six requests and the first call would run into its time
  // limit.
  for (int i = 0; i < 6; ++i) fake_.script("/held", held);
  std::vector<std::future<bool>> calls;
  for (int i = 0; i < 6; ++i) {
    // The lambda borrows the client by reference, which holds because the futures are declared
    // after it and are waited for before it goes.
    calls.push_back(std::async(std::launch::async, [&] { return http->send(get("/held")).ok(); }));
  }
  for (auto& call : calls) EXPECT_TRUE(call.get());
}

TEST(HttpClientSettingsTest, TheOriginAndTheExtraCaMustBeSound) {
  // An origin must use https and end at the port: plain http, a trailing slash, a path and an
  // empty text are each refused when the client is built.
  for (const char* origin : {"http://127.0.0.1:1", "https://127.0.0.1:1/", "https://127.0.0.1:1/v1", ""}) {
    EXPECT_FALSE(make_http_client({origin, "", "a", 1s, 1s}).ok()) << origin;
  }
  // An unreadable CA file is reported when the client is built, not at the first send.
  EXPECT_FALSE(make_http_client({"https://127.0.0.1:1", "/nonexistent/ca.pem", "a", 1s, 1s}).ok());
  EXPECT_TRUE(make_http_client({"https://127.0.0.1:1", "", "a", 1s, 1s}).ok());
}

}  // namespace
}  // namespace tavro::platform
