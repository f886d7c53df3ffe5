/*
 * Serves canned answers over TLS on a loopback address, chosen by request path. serve stores one
 * answer per path, which stays until it is replaced or reset, and handle logs the request, copies
 * the answer under the mutex and sends it after unlocking. Sending can split the body into pieces,
 * pause between them or break off early, to imitate slow and broken downloads. The control class
 * offers the same operations over plain HTTP.
 */
#include "fakes/fake_site.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <thread>

namespace tavro::testing {
namespace {

// The colon must follow the name directly, so "Content-Length-X: 1" does not count as
// Content-Length. The size check comes first and keeps both the index and the comparison within
// the line.
bool names_header(const std::vector<std::string>& lines, std::string_view name) {
  for (const auto& line : lines) {
    if (line.size() > name.size() && line[name.size()] == ':' &&
        std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return true;
    }
  }
  return false;
}

void send_answer(Stream& stream, const SiteAnswer& answer) {
  std::vector<std::string> headers = answer.headers;
  // The length is that of the whole body, taken before break_after shortens it: a 10-byte body
  // broken after 4 announces 10 and sends 4, which the client sees as a cut transfer.
  if (answer.content_length && !names_header(headers, "Content-Length")) {
    headers.push_back("Content-Length: " + std::to_string(answer.body.size()));
  }
  headers.push_back("Connection: close");
  // Sends the head alone, with an empty body, so that the body can follow in pieces of its own.
  if (!stream.write(http_answer_bytes(answer.status, headers, ""))) return;

  std::string_view body = answer.body;
  if (answer.break_after) body = body.substr(0, *answer.break_after);
  // Pieces of 3 and 4 on a 10-byte body send 3 bytes, then 4, and the last 3 go out in one write
  // after the loop. The pause follows each piece, so it also falls before that remainder. Sizes
  // beyond the body are cut to what is left.
  for (std::size_t i = 0; i < answer.pieces.size() && !body.empty(); ++i) {
    const std::size_t size = std::min(answer.pieces[i], body.size());
    if (!stream.write(body.substr(0, size))) return;
    body.remove_prefix(size);
    if (answer.pause.count() > 0) std::this_thread::sleep_for(answer.pause);
  }
  if (!body.empty()) stream.write(body);
}

}  // namespace

SiteAnswer SiteAnswer::json(const Json& body, int status) {
  SiteAnswer answer;
  answer.status = status;
  answer.headers = {"Content-Type: application/json"};
  answer.body = body.dump();
  return answer;
}

SiteAnswer SiteAnswer::from_control(const Json& spec) {
  SiteAnswer answer;
  answer.status = spec.value("status", 200);
  if (spec.contains("headers")) answer.headers = spec["headers"].get<std::vector<std::string>>();
  if (spec.contains("json")) answer.body = spec["json"].dump();
  if (spec.contains("body")) answer.body = spec["body"].get<std::string>();
  // Read last, so "bodyFile" wins over "body", and "body" over "json".
  if (spec.contains("bodyFile")) answer.body = read_file(spec["bodyFile"].get<std::string>());
  answer.content_length = spec.value("contentLength", true);
  if (spec.contains("pieces")) answer.pieces = spec["pieces"].get<std::vector<std::size_t>>();
  answer.pause = std::chrono::milliseconds(spec.value("pauseMs", 0));
  if (spec.contains("breakAfter")) answer.break_after = spec["breakAfter"].get<std::size_t>();
  return answer;
}

FakeSite::FakeSite(Options options) : address_(options.address) {
  // The fresh certificate is made for address_, which the initializer list has already set; the
  // listener below binds the same address.
  tls_ = options.tls ? *options.tls : generate_test_tls(address_);
  write_file(ca_file(), tls_.ca_pem);
  server_ = std::make_unique<LoopbackServer>(
      LoopbackServer::Mode::Tls, options.port, [this](Stream& stream) { handle(stream); }, &tls_, address_);
}

// Stops the server while the answers, log and mutex that handle uses still exist.
FakeSite::~FakeSite() { server_->stop(); }

std::unique_ptr<FakeSite> FakeSite::on_free_loopback_address() {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> host(2, 254);
  for (int attempt = 0; attempt < 200; ++attempt) {
    Options options;
    options.address = "127.0.0." + std::to_string(host(random));
    try {
      // Only an address in use leads to another attempt; other errors reach the caller at once.
      // The same address may be drawn twice, so 200 attempts need not cover the whole range.
      return std::make_unique<FakeSite>(std::move(options));
    } catch (const AddressInUse&) {
      // Another test holds it; try the next.
    }
  }
  throw std::runtime_error("no free loopback address for port 443");
}

std::string FakeSite::origin() const {
  const auto port = server_->port();
  // 443 is the default port of https and is left out, as in the usual form of an origin.
  return "https://" + address_ + (port == 443 ? "" : ":" + std::to_string(port));
}

void FakeSite::serve(const std::string& path, SiteAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

void FakeSite::reset() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  log_.clear();
}

std::vector<LoggedRequest> FakeSite::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::size_t FakeSite::requests_for(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(log_.begin(), log_.end(), [&](const LoggedRequest& r) { return r.path() == path; }));
}

void FakeSite::handle(Stream& stream) {
  auto request = read_http_request(stream);
  if (!request) return;
  SiteAnswer answer;
  {
    std::lock_guard lock(mutex_);
    log_.push_back(*request);
    // Answers are looked up by path, whatever the method, and are not used up: the same path gives
    // the same answer until serve replaces it.
    auto it = answers_.find(request->path());
    if (it != answers_.end()) {
      answer = it->second;
    } else {
      answer.status = 404;
      answer.body = "not found";
    }
  }
  // Sent from the copy with the mutex released, so a slow answer with pauses holds up neither
  // other requests nor calls to serve.
  send_answer(stream, answer);
}

// The handlers hold a reference to the site, which must therefore outlive this object.
FakeSiteControl::FakeSiteControl(FakeSite& site, std::uint16_t port)
    : server_(port, {
                        {{"POST", "/serve"},
                         [&site](const LoggedRequest& request) {
                           const Json spec = Json::parse(request.body);
                           site.serve(spec.at("path").get<std::string>(),
                                      SiteAnswer::from_control(spec.value("answer", Json::object())));
                           return Json::object();
                         }},
                        {{"POST", "/reset"},
                         [&site](const LoggedRequest&) {
                           site.reset();
                           return Json::object();
                         }},
                        {{"GET", "/requests"},
                         [&site](const LoggedRequest&) { return ControlServer::log_json(site.requests()); }},
                    }) {}

}  // namespace tavro::testing
