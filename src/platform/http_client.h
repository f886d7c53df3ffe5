// The one kind of HTTP client the program uses: HTTPS only, against one origin
// fixed at construction, every request sent exactly once on a fresh connection,
// redirects never followed. Callers tell a time-out from other failures and an
// answer whose body broke off from one that never came.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace tavro::platform {

enum class HttpMethod { Get, Post };

struct HttpHeader {
  std::string name;
  std::string value;
  // A sensitive value (a credential) never appears in any text the client writes.
  bool sensitive = false;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string path = "/";  // begins with "/"; appended to the client's origin
  // Written after "?" in the form encoding; no pairs, no "?".
  std::vector<std::pair<std::string, std::string>> query;
  // Sent in this order. Besides them a request carries only Host, the client's
  // User-Agent and, for POST, Content-Length: no default Accept, Content-Type or Expect.
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;  // POST only; a POST without one sends an empty body
  // Replaces the client's total time limit for this request.
  std::optional<std::chrono::milliseconds> timeout;
  // When set, every piece of the body is handed over here as it arrives instead of
  // being collected, and the answer's `body` stays empty.
  std::function<void(std::string_view piece)> body_sink;

  const HttpHeader* header(std::string_view name) const;  // first of that name, ASCII case ignored
};

// One header line of an answer, as it came: the name as written, the value without
// the blanks and tabs around it.
struct HttpResponseHead {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;

  // The first value of the header `name` (ASCII case ignored), raw bytes.
  std::optional<std::string> header(std::string_view name) const;
};

enum class HttpBodyState {
  Complete,    // read whole
  NotRead,     // the caller chose not to read it
  Incomplete,  // the connection broke or the time limit ran out while it arrived
};

struct HttpResponse {
  HttpResponseHead head;
  HttpBodyState body_state = HttpBodyState::Complete;
  std::string body;  // what arrived (whole only when Complete)
};

struct HttpFailure {
  enum class Kind {
    Timeout,  // the time limit, or the connection's, ran out before an answer arrived
    Network,  // no answer: no connection, TLS refused, the connection dropped
    Refused,  // the request could not be built (a bad header or path); nothing was sent
  };
  Kind kind = Kind::Network;
  std::string detail;  // for diagnostics; never holds a sensitive header value
};

// Decides, once an answer's head has arrived, whether its body is read.
using BodyDecision = std::function<bool(const HttpResponseHead&)>;

struct HttpClientSettings {
  std::string origin;         // https origin: scheme, host, optional port; no path
  std::string extra_ca_file;  // PEM certificates trusted besides the system store; empty: none
  std::string user_agent;
  std::chrono::milliseconds total_timeout{35000};  // connecting until the body has been read
  std::chrono::milliseconds connect_timeout{10000};
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual const std::string& origin() const = 0;
  // Safe to call from several threads at once. Without a decision every body is read.
  virtual Result<HttpResponse, HttpFailure> send(const HttpRequest& request,
                                                 const BodyDecision& read_body = {}) const = 0;
};

// Fails when the origin is not an https origin or the extra CA file holds no
// certificate that can be read.
Result<std::unique_ptr<HttpClient>> make_http_client(HttpClientSettings settings);

// Header names are tokens; values hold no control character but tab, and no DEL.
// Checked before anything is sent: the HTTP library does not check values itself.
bool is_valid_header_name(std::string_view name);
bool is_valid_header_value(std::string_view value);

// The full address of a request on `origin`, or why it cannot be built.
Result<std::string> request_url(std::string_view origin, const HttpRequest& request);

}  // namespace tavro::platform
