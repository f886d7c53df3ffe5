/*
 * Serves scripted or default HTTPS answers on a main listener, with a second listener as redirect
 * target and a third that stalls the handshake. A request on the main listener is read, logged,
 * matched with a queued answer or a default, then played with its hold, delay, redirect or stall.
 * Handlers, test code and control requests share the queues, the logs and the stop flag under one
 * mutex, and one condition variable wakes whoever waits on them. Logging has to come before
 * playing, because held answers count logged requests. Default answers come from constant tables
 * that need no lock.
 */
#include "fakes/fake_gateway.h"

#include <stdexcept>

#include "core/unicode.h"

namespace tavro::testing {
namespace {

// Compares the text before the first colon, ignoring ASCII case, so "content-type: text/plain"
// names Content-Type. A line without a colon names nothing, and blanks before the colon are not
// trimmed.
bool names_header(const std::vector<std::string>& lines, std::string_view name) {
  for (const auto& line : lines) {
    const auto colon = line.find(':');
    if (colon != std::string::npos && unicode::ascii_iequals(std::string_view(line).substr(0, colon), name)) {
      return true;
    }
  }
  return false;
}

// The prefix is cut from the plain key, so the two fields agree: "sk-tavro-test-key-1" gives
// "sk-tavro". A key shorter than 8 characters would be its own prefix.
Json key_record(const std::string& id, const std::string& name, const std::string& plain) {
  return Json{{"apiKeyId", id},     {"keyName", name},      {"keyPrefix", plain.substr(0, 8)},
              {"status", "active"}, {"plainApiKey", plain}, {"createdAt", "2026-01-02T03:04:05Z"}};
}

Json page_of(Json records) {
  // Taken before the records are moved into the page; read inside the same initializer, the size
  // could come from an emptied value. The page number and size are fixed, whatever the request
  // asks for.
  const auto total = records.size();
  return Json{{"pageNo", 1}, {"pageSize", 20}, {"total", total}, {"records", std::move(records)}};
}

// Category 2 is the "Connection" entry of the tickets/config answer, so the two must change
// together.
Json ticket_record() {
  return Json{{"ticketNo", "T-1001"}, {"title", "Cannot connect"},           {"category", 2},
              {"status", "open"},     {"createdAt", "2026-01-02T03:04:05Z"}, {"lastMessageAt", "2026-01-02T03:04:05Z"}};
}

// Shared by the detail, create and messages/create routes. Nothing is stored: a message a client
// posts does not show up in later answers.
Json ticket_with_messages() {
  return Json{{"ticket", ticket_record()},
              {"description", "The agent does not connect."},
              {"attachments", Json::array()},
              {"messages", Json::array({Json{{"messageId", "M-1"},
                                             {"createdAt", "2026-01-02T03:04:05Z"},
                                             {"senderType", "user"},
                                             {"contentMarkdown", "The agent does not connect."}}})}};
}

// Both the verified login and the profile route answer with this record, so a client sees the same
// user in either place.
Json user() {
  return Json{
      {"userId", "u-1"}, {"email", "user@example.com"}, {"nickname", "Test User"}, {"personalAccountEnabled", true},
      {"status", 1},     {"roleType", "user"}};
}

// The model codes are the ids that /v1/models lists in default_answer, and the usage records name
// gpt-5 too. A renamed model has to change in all of these places.
Json model_entries() {
  return Json::array({Json{{"modelId", "m-1"}, {"modelCode", "gpt-5"}, {"modelName", "GPT-5"}},
                      Json{{"modelId", "m-2"}, {"modelCode", "claude-sonnet-4"}, {"modelName", "Claude Sonnet 4"}}});
}

// The data of each business route's default answer, valid for its contract.
const std::map<std::string, Json>& business_data() {
  // Built once, on the first call, and constant from then on, so concurrent handlers can read it
  // without mutex_. The keys are paths alone, which works because no path in routes() occurs under
  // two methods.
  static const std::map<std::string, Json> data = {
      {"/client/account/login",
       {{"status", "email_verification_required"},
        {"challenge",
         {{"loginChallengeToken", "challenge-1"}, {"email", "user@example.com"}, {"expiresInSeconds", 600}}}}},
      {"/client/account/login/email-verification-code",
       {{"email", "user@example.com"}, {"scene", "login"}, {"expiresInSeconds", 600}, {"resendAfterSeconds", 60}}},
      {"/client/account/login/verify-email-code",
       {{"status", "authenticated"}, {"session", {{"token", "session-token-1"}, {"user", user()}}}}},
      {"/client/account/logout", nullptr},
      {"/client/dashboard/profile", user()},
      {"/client/dashboard/balance-summary",
       {{"totalBalance", "100.00"},
        {"availableBalanceAmount", "88.50"},
        {"todayCostAmount", "1.25"},
        {"monthCostAmount", "11.50"},
        {"usagePercent", 11.5}}},
      {"/client/wallet/overview",
       {{"scene", "pool"},
        {"availableAmount", "88.50"},
        {"totalBalance", "100.00"},
        {"paidAmount", "90.00"},
        {"generalFreeAmount", "5.00"},
        {"poolFreeAmount", "5.00"}}},
      {"/client/apikeys/page", page_of(Json::array({key_record("k-1", "default", "sk-tavro-test-key-1")}))},
      {"/client/apikeys/create",
       {{"apiKey", key_record("k-2", "new key", "sk-tavro-new-key-2")}, {"plainApiKey", "sk-tavro-new-key-2"}}},
      {"/client/apikeys/delete", true},
      {"/client/apikeys/status/update", key_record("k-1", "default", "sk-tavro-test-key-1")},
      {"/client/apikeys/model-groups/detail", {{"modelGroupRevision", 1}, {"brands", Json::array()}}},
      {"/client/usage/summary", {{"requestCount", 10}, {"usedTokens", 12345}, {"successRate", 0.9}}},
      {"/client/usage/trend", Json::array({Json{{"date", "2026-01-02"},
                                                {"tokens", 100},
                                                {"costAmount", "0.10"},
                                                {"requestCount", 2},
                                                {"models", Json::array()}}})},
      {"/client/usage/model-usage/page", page_of(Json::array({Json{{"modelCode", "gpt-5"},
                                                                   {"requestCount", 2},
                                                                   {"usedTokens", 100},
                                                                   {"costAmount", "0.10"},
                                                                   {"successRate", 1}}}))},
      {"/client/usage/consumption-records/page", page_of(Json::array({Json{{"recordId", "r-1"},
                                                                           {"requestId", "req-1"},
                                                                           {"modelCode", "gpt-5"},
                                                                           {"tokenCount", 100},
                                                                           {"costAmount", "0.10"},
                                                                           {"status", "success"},
                                                                           {"occurredAt", "2026-01-02T03:04:05Z"}}}))},
      {"/client/usage/consumption-records/details", {{"billingDetailStatus", "AVAILABLE"}, {"items", Json::array()}}},
      {"/client/support/tickets/config",
       {{"categories",
         Json::array({Json{{"code", 1}, {"labelEn", "Account"}}, Json{{"code", 2}, {"labelEn", "Connection"}}})}}},
      {"/client/support/tickets/captcha",
       {{"captchaId", "c-1"}, {"imageBase64", "data:image/png;base64,iVBORw0KGgo="}}},
      {"/client/support/tickets/page", page_of(Json::array({ticket_record()}))},
      {"/client/support/tickets/detail", ticket_with_messages()},
      {"/client/support/tickets/create", ticket_with_messages()},
      {"/client/support/tickets/messages/create", ticket_with_messages()},
      {"/client/models/codex", model_entries()},
      {"/client/models", model_entries()},
  };
  return data;
}

}  // namespace

// Leaves default_headers on, so play adds the JSON content type and the length of the dumped body.
FakeAnswer FakeAnswer::json(int status, const Json& body) {
  FakeAnswer answer;
  answer.status = status;
  answer.body = body.dump();
  return answer;
}

// The "code" inside the envelope is the string "200", apart from the numeric HTTP status. Null
// data, as for logout, still appears as "data": null.
FakeAnswer FakeAnswer::business(const Json& data) {
  return json(200, Json{{"code", "200"}, {"codeMsg", "success"}, {"data", data}});
}

// A key left out keeps the default of FakeAnswer, so an empty object yields status 200 with an
// empty body and the default headers.
FakeAnswer FakeAnswer::from_control(const Json& spec) {
  FakeAnswer answer;
  answer.status = spec.value("status", 200);
  if (spec.contains("headers")) answer.headers = spec["headers"].get<std::vector<std::string>>();
  if (spec.contains("json")) answer.body = spec["json"].dump();
  // Read after "json", so a raw body wins when a spec holds both.
  if (spec.contains("body")) answer.body = spec["body"].get<std::string>();
  answer.default_headers = spec.value("defaultHeaders", true);
  answer.delay = std::chrono::milliseconds(spec.value("delayMs", 0));
  answer.stall_after_head = spec.value("stallAfterHead", false);
  answer.close_without_answer = spec.value("closeWithoutAnswer", false);
  answer.redirect = spec.value("redirect", false);
  // The typed zero makes the value come back as std::size_t, the type of the field, and not as
  // int.
  answer.hold_until_requests = spec.value("holdUntilRequests", std::size_t{0});
  return answer;
}

// Each route here, apart from the two under /v1, needs an entry of the same path in business_data,
// because default_answer looks the data up there.
const std::vector<std::pair<std::string, std::string>>& FakeGateway::routes() {
  static const std::vector<std::pair<std::string, std::string>> all = {
      {"POST", "/client/account/login"},
      {"POST", "/client/account/login/email-verification-code"},
      {"POST", "/client/account/login/verify-email-code"},
      {"POST", "/client/account/logout"},
      {"GET", "/client/dashboard/profile"},
      {"GET", "/client/dashboard/balance-summary"},
      {"POST", "/client/wallet/overview"},
      {"POST", "/client/apikeys/page"},
      {"POST", "/client/apikeys/create"},
      {"POST", "/client/apikeys/delete"},
      {"POST", "/client/apikeys/status/update"},
      {"POST", "/client/apikeys/model-groups/detail"},
      {"POST", "/client/usage/summary"},
      {"GET", "/client/usage/trend"},
      {"POST", "/client/usage/model-usage/page"},
      {"POST", "/client/usage/consumption-records/page"},
      {"POST", "/client/usage/consumption-records/details"},
      {"GET", "/client/support/tickets/config"},
      {"GET", "/client/support/tickets/captcha"},
      {"POST", "/client/support/tickets/page"},
      {"POST", "/client/support/tickets/detail"},
      {"POST", "/client/support/tickets/create"},
      {"POST", "/client/support/tickets/messages/create"},
      {"GET", "/client/models/codex"},
      {"GET", "/client/models"},
      {"GET", "/v1/models"},
      {"GET", "/v1/user/balance"},
  };
  return all;
}

FakeAnswer FakeGateway::default_answer(const std::string& method, const std::string& path) {
  const auto& all = routes();
  // Searches by path alone and checks the method afterwards, which keeps the two errors apart: GET
  // on /client/account/login is 405, an unlisted path is 404.
  const auto route = std::find_if(all.begin(), all.end(), [&](const auto& r) { return r.second == path; });
  if (route == all.end()) return FakeAnswer::json(404, Json{{"code", "404"}, {"codeMsg", "No such route"}});
  if (route->first != method) return FakeAnswer::json(405, Json{{"code", "405"}, {"codeMsg", "Method not allowed"}});
  // The /v1 routes answer bare JSON, without the code and codeMsg envelope, so they are handled
  // before the business lookup.
  if (path == "/v1/models") {
    return FakeAnswer::json(
        200, Json{{"object", "list"}, {"data", Json::array({Json{{"id", "gpt-5"}}, Json{{"id", "claude-sonnet-4"}}})}});
  }
  if (path == "/v1/user/balance") return FakeAnswer::json(200, Json{{"balance", "88.50"}, {"currency", "USD"}});
  // at() throws for a path that routes() lists but business_data() lacks, so a new business route
  // must be added to both tables.
  return FakeAnswer::business(business_data().at(path));
}

FakeGateway::FakeGateway() : FakeGateway(Options{}) {}

// The listeners are given the address of tls_, so it must outlive them: it is declared before them
// and therefore destroyed after them.
FakeGateway::FakeGateway(Options options) : tls_(options.tls ? *options.tls : generate_test_tls()) {
  write_file(ca_file(), tls_.ca_pem);
  using Mode = LoopbackServer::Mode;
  // Created before main_, because a redirect played on main_ reads the port of second_, and a
  // client may connect as soon as main_ listens.
  second_ = std::make_unique<LoopbackServer>(
      Mode::Tls, 0, [this](Stream& s) { handle(true, s); }, &tls_);
  stalled_ = std::make_unique<LoopbackServer>(
      Mode::StallHandshake, 0, [](Stream&) {}, &tls_);
  main_ = std::make_unique<LoopbackServer>(
      Mode::Tls, options.port, [this](Stream& s) { handle(false, s); }, &tls_);
}

FakeGateway::~FakeGateway() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a waiter cannot test the flag, miss the change and then sleep
    // through the notification.
    stopping_ = true;
  }
  // Wakes handlers in hold and pause before the listeners are stopped. Without it, an answer held
  // for requests that no longer arrive would keep its handler waiting.
  changed_.notify_all();
  main_->stop();
  second_->stop();
  stalled_->stop();
}

std::uint16_t FakeGateway::port() const { return main_->port(); }
std::string FakeGateway::origin() const { return "https://127.0.0.1:" + std::to_string(main_->port()); }
std::string FakeGateway::second_origin() const { return "https://127.0.0.1:" + std::to_string(second_->port()); }
std::string FakeGateway::stalled_handshake_origin() const {
  return "https://127.0.0.1:" + std::to_string(stalled_->port());
}

// Answers for one path are played in the order they were queued. The path is not checked against
// routes(), so an unlisted one can be scripted too and falls back to 404 once its queue is empty.
void FakeGateway::script(const std::string& path, FakeAnswer answer) {
  std::lock_guard lock(mutex_);
  scripts_[path].push_back(std::move(answer));
}

// Clearing the main log also restarts the count that wait_for_requests and hold compare with:
// after a reset, waiting for 1 means one new request.
void FakeGateway::reset() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
  log_.clear();
  second_log_.clear();
}

// Returns a copy made under the lock, since handlers may append to the log while the caller walks
// through the result.
std::vector<LoggedRequest> FakeGateway::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<LoggedRequest> FakeGateway::second_requests() const {
  std::lock_guard lock(mutex_);
  return second_log_;
}

// Counts the main listener only and returns false on timeout. A request is logged before its
// answer is played, so true means the requests arrived, not that they were answered.
bool FakeGateway::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

bool FakeGateway::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void FakeGateway::log(bool second, LoggedRequest request) {
  {
    std::lock_guard lock(mutex_);
    (second ? second_log_ : log_).push_back(std::move(request));
  }
  // Notifies all waiters, because they wait for different things: a single wake-up could reach a
  // pause while the hold whose count was just met sleeps on.
  changed_.notify_all();
}

FakeAnswer FakeGateway::next_answer(const LoggedRequest& request) {
  {
    std::lock_guard lock(mutex_);
    // Queues are keyed by path without the method, so a request with the wrong method still uses
    // up the next scripted answer.
    auto it = scripts_.find(request.path());
    // A queue that ran empty stays in the map, so finding the entry is not enough: front() on an
    // empty deque is undefined.
    if (it != scripts_.end() && !it->second.empty()) {
      FakeAnswer answer = std::move(it->second.front());
      it->second.pop_front();
      return answer;
    }
  }
  // Reached with the mutex released; the defaults depend on nothing that script or reset can
  // change.
  return default_answer(request.method, request.path());
}

// The held request counts itself, since handle logged it first. With a threshold of 2, the first
// request waits at a log size of 1; the second raises it to 2 and releases the first. Requests to
// the second listener do not count.
bool FakeGateway::hold(const FakeAnswer& answer) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_ || log_.size() >= answer.hold_until_requests; });
  return !stopping_;
}

// Waits on the condition variable instead of sleeping, so the destructor can cut a long delay
// short. wait_for yields true when stopping, hence the negation: true here means the full delay
// passed. Wake-ups from newly logged requests do not end the wait early.
bool FakeGateway::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

void FakeGateway::handle(bool second, Stream& stream) {
  auto request = read_http_request(stream);
  if (!request) return;
  // Comes before the answer is chosen and played: hold relies on this request being in the log
  // already.
  log(second, *request);
  // The second listener is only ever a redirect target: it answers defaults.
  const FakeAnswer answer = second ? default_answer(request->method, request->path()) : next_answer(*request);
  play(second, stream, *request, answer);
}

// The steps run in a fixed order: hold, then delay, then close or answer. The delay thus starts
// when the hold is released, and a connection dropped without an answer can be held and delayed as
// well.
void FakeGateway::play(bool, Stream& stream, const LoggedRequest& request, const FakeAnswer& answer) {
  if (answer.hold_until_requests > 0 && !hold(answer)) return;
  if (answer.delay.count() > 0 && !pause(answer.delay)) return;
  if (answer.close_without_answer) return;

  int status = answer.status;
  std::vector<std::string> lines = answer.headers;
  if (answer.redirect) {
    // A scripted 3xx status is kept, so 307 stays 307; anything else, such as the default 200,
    // becomes 302.
    if (status < 300 || status > 399) status = 302;
    lines.push_back("Location: " + second_origin() + request.target);
  }
  if (answer.default_headers) {
    // Checked against the scripted lines, so a test can replace a default header without sending
    // it twice.
    if (!names_header(lines, "Content-Type")) lines.push_back("Content-Type: application/json");
    // A scripted length wins even when it differs from the body: naming 100 with a 40-byte body
    // makes the answer break off after 40 bytes.
    if (!names_header(lines, "Content-Length"))
      lines.push_back("Content-Length: " + std::to_string(answer.body.size()));
    lines.push_back("Connection: close");
  }
  // A failed write ends the handler here, with no stall on a connection that can no longer be
  // used.
  if (!stream.write(http_answer_bytes(status, lines, answer.body))) return;
  if (answer.stall_after_head) {
    char sink[256];
    // Discards whatever the client still sends; the loop ends when read returns zero or less.
    while (stream.read(sink, sizeof sink) > 0) {
    }  // until the client gives up (or the server stops)
  }
}

// The handlers keep a reference to the gateway, so the gateway must outlive this object;
// fake_gateway's main declares it first for that.
FakeGatewayControl::FakeGatewayControl(FakeGateway& gateway, std::uint16_t port)
    : server_(port,
              {
                  {{"POST", "/script"},
                   [&gateway](const LoggedRequest& request) {
                     // Bad JSON or a missing "path" throws before anything is queued, so a refused
                     // request leaves the scripts as they were. Without "answer", the queued
                     // answer is a plain 200 with an empty body.
                     const Json spec = Json::parse(request.body);
                     gateway.script(spec.at("path").get<std::string>(),
                                    FakeAnswer::from_control(spec.value("answer", Json::object())));
                     return Json::object();
                   }},
                  {{"POST", "/reset"},
                   [&gateway](const LoggedRequest&) {
                     gateway.reset();
                     return Json::object();
                   }},
                  {{"GET", "/requests"},
                   [&gateway](const LoggedRequest&) { return ControlServer::log_json(gateway.requests()); }},
                  {{"GET", "/second-requests"},
                   [&gateway](const LoggedRequest&) { return ControlServer::log_json(gateway.second_requests()); }},
              }) {}

}  // namespace tavro::testing
