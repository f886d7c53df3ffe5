// A small server on 127.0.0.1 for the fakes: plain TCP, TLS, or TLS that never
// completes its handshake. Each connection runs its handler on a thread of its
// own; stopping shuts every connection down and waits for the handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/json.h"
#include "fakes/test_tls.h"

namespace tavro::testing {

// One accepted connection, plain or TLS.
class Stream {
 public:
  virtual ~Stream() = default;
  // Up to `size` bytes; 0 when the peer closed or the connection broke.
  virtual std::size_t read(char* data, std::size_t size) = 0;
  virtual bool write(std::string_view bytes) = 0;
};

// One HTTP/1.1 request exactly as it came.
struct LoggedRequest {
  std::string method;
  std::string target;                     // as sent: the path and the query
  std::vector<std::string> header_lines;  // raw, without the line break
  std::string body;

  std::string path() const;                                        // the target before "?"
  std::optional<std::string> header(std::string_view name) const;  // first value, ASCII case ignored
  std::vector<std::string> header_names() const;                   // in order, as written
  // {method, target, headers, body (lossy UTF-8), bodyBase64 (the exact bytes)}
  Json to_json() const;
};

// Reads one request (its body by Content-Length); nothing when the peer left first
// or the request cannot be read.
std::optional<LoggedRequest> read_http_request(Stream& stream);

// "HTTP/1.1 <status> <reason>\r\n", the lines, an empty line, the body.
std::string http_answer_bytes(int status, const std::vector<std::string>& header_lines, std::string_view body);

struct AddressInUse : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class LoopbackServer {
 public:
  enum class Mode { Plain, Tls, StallHandshake };
  using Handler = std::function<void(Stream&)>;

  // `tls` is needed for Tls and StallHandshake; port 0 takes any free one. The
  // address is an IPv4 loopback address; a taken address and port throw
  // AddressInUse.
  LoopbackServer(Mode mode, std::uint16_t port, Handler handler, const TlsMaterial* tls = nullptr,
                 const std::string& address = "127.0.0.1");
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  void stop();

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    bool done = false;
  };

  void accept_loop();
  void serve(Connection& connection);
  void reap_finished();

  Mode mode_;
  Handler handler_;
  void* ssl_context_ = nullptr;  // SSL_CTX
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  bool stopping_ = false;
  std::list<Connection> connections_;
  std::thread acceptor_;
};

}  // namespace tavro::testing
