// A stand-in for the Tavro gateway: an HTTPS server on 127.0.0.1 with a CA made at
// test time. It answers the 27 routes of the gateway with valid default answers,
// plays scripted answers queued per route (any status, raw header lines and body,
// delays, stalls, dropped connections, redirects, answers held back until enough
// requests arrived) and logs every request exactly as it came.
//
// In-process (GoogleTest) it binds port 0, so tests run side by side; the
// fake_gateway program wraps it for whole-program tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "fakes/control_server.h"
#include "fakes/loopback_server.h"
#include "fakes/test_tls.h"
#include "support/temp_dir.h"

namespace tavro::testing {

struct FakeAnswer {
  int status = 200;
  // Raw header lines ("Name: value"), sent as given after the status line.
  std::vector<std::string> headers;
  std::string body;
  // Adds "Content-Type: application/json" and "Content-Length" unless `headers`
  // names them, and "Connection: close".
  bool default_headers = true;
  std::chrono::milliseconds delay{0};  // before the head is sent
  // Every answer closes its connection once sent: a body shorter than the
  // Content-Length that `headers` names breaks off.
  // Sends the head and `body`, then keeps the connection open without sending
  // more until the client leaves.
  bool stall_after_head = false;
  bool close_without_answer = false;  // reads the request, then closes without a byte
  // 302 to the same target on the second listener.
  bool redirect = false;
  // Held back until this many requests in all have reached the main listener.
  std::size_t hold_until_requests = 0;

  static FakeAnswer json(int status, const Json& body);
  // {"code":"200","codeMsg":"success","data":data}
  static FakeAnswer business(const Json& data);
  // The answer in the control form of the fake_gateway program (see from_control).
  static FakeAnswer from_control(const Json& spec);
};

class FakeGateway {
 public:
  struct Options {
    std::uint16_t port = 0;          // 0: any free port
    std::optional<TlsMaterial> tls;  // none: fresh material
  };

  FakeGateway();
  explicit FakeGateway(Options options);
  ~FakeGateway();
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  std::uint16_t port() const;
  std::string origin() const;         // https://127.0.0.1:port
  std::string second_origin() const;  // the redirect target, a listener of its own
  // A listener that accepts connections and never answers the TLS handshake.
  std::string stalled_handshake_origin() const;
  const TlsMaterial& tls() const { return tls_; }
  // The CA certificate as a PEM file, for the client's extra CA.
  std::filesystem::path ca_file() const { return ca_dir_ / "ca.pem"; }

  // Queues an answer for the next request whose path is `path`; after the queue
  // runs empty the route answers its default again.
  void script(const std::string& path, FakeAnswer answer);
  void reset();  // drops every queued answer and both logs

  std::vector<LoggedRequest> requests() const;
  std::vector<LoggedRequest> second_requests() const;
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  // The 27 routes: method and path.
  static const std::vector<std::pair<std::string, std::string>>& routes();
  static FakeAnswer default_answer(const std::string& method, const std::string& path);

 private:
  void handle(bool second, Stream& stream);
  void play(bool second, Stream& stream, const LoggedRequest& request, const FakeAnswer& answer);

  FakeAnswer next_answer(const LoggedRequest& request);
  void log(bool second, LoggedRequest request);
  // Waits until the held answer may go (or the server stops); false when stopping.
  bool hold(const FakeAnswer& answer);
  bool pause(std::chrono::milliseconds delay);
  bool stopping() const;

  TlsMaterial tls_;
  TempDir ca_dir_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, std::deque<FakeAnswer>> scripts_;
  std::vector<LoggedRequest> log_;
  std::vector<LoggedRequest> second_log_;
  std::unique_ptr<LoopbackServer> main_;
  std::unique_ptr<LoopbackServer> second_;
  std::unique_ptr<LoopbackServer> stalled_;
};

// A loopback HTTP port without TLS for the fake_gateway program's control requests:
// POST /script {"path", "answer"}, POST /reset, GET /requests, GET /second-requests.
class FakeGatewayControl {
 public:
  FakeGatewayControl(FakeGateway& gateway, std::uint16_t port);
  std::uint16_t port() const { return server_.port(); }

 private:
  ControlServer server_;
};

}  // namespace tavro::testing
