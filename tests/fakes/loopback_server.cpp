/*
 * Accepts loopback TCP connections and, unless it is stalling the handshake, hands each to the
 * caller's handler as a plain or TLS Stream on a thread of its own. Helpers parse one HTTP request
 * from such a stream and build answer bytes. The constructor binds, listens and then starts the
 * accept loop, which keeps a list of connections. One mutex guards that list and the stop flag.
 * stop() shuts the sockets down to wake blocked threads, then joins them; the destructor frees the
 * TLS context after that.
 */
#include "fakes/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "core/unicode.h"

namespace tavro::testing {
namespace {

// Standard base64 with padding, so control requests can report bodies byte for byte.
std::string base64(std::string_view bytes) {
  // Four characters for each started group of three bytes: 5 bytes give 4 * ((5 + 2) / 3) = 8.
  // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

class PlainStream final : public Stream {
 public:
  explicit PlainStream(int fd) : fd_(fd) {}
  std::size_t read(char* data, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::recv(fd_, data, size, 0);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return 0;
    }
  }
  // send() may take only part of the bytes, so the loop drops what went out and sends the rest.
  // MSG_NOSIGNAL turns a departed peer into a false result instead of SIGPIPE.
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
};

class TlsStream final : public Stream {
 public:
  explicit TlsStream(SSL* ssl) : ssl_(ssl) {}
  std::size_t read(char* data, std::size_t size) override {
    std::size_t got = 0;
    if (SSL_read_ex(ssl_, data, size, &got) != 1) return 0;
    return got;
  }
  bool write(std::string_view bytes) override {
    std::size_t written = 0;
    return bytes.empty() || (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) == 1 && written == bytes.size());
  }

 private:
  SSL* ssl_;
};

SSL_CTX* make_server_context(const TlsMaterial& tls) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) throw std::runtime_error("SSL_CTX_new failed");
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  BIO* cert_bio = BIO_new_mem_buf(tls.cert_pem.data(), static_cast<int>(tls.cert_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO* key_bio = BIO_new_mem_buf(tls.key_pem.data(), static_cast<int>(tls.key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  const bool ok = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(context, cert) == 1 &&
                  SSL_CTX_use_PrivateKey(context, key) == 1 && SSL_CTX_check_private_key(context) == 1;
  // The context holds its own references to what it accepted, so these are dropped on success and
  // failure alike.
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) {
    SSL_CTX_free(context);
    throw std::runtime_error("cannot load the test certificate");
  }
  return context;
}

bool same_name(std::string_view a, std::string_view b) { return unicode::ascii_iequals(a, b); }

std::string reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

std::string LoggedRequest::path() const { return target.substr(0, target.find('?')); }

// A line without a colon is skipped. An empty value comes back as an empty string, which callers
// can tell from a header that is absent.
std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  for (const auto& line : header_lines) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || !same_name(std::string_view(line).substr(0, colon), name)) continue;
    std::string_view value = std::string_view(line).substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

std::vector<std::string> LoggedRequest::header_names() const {
  std::vector<std::string> names;
  for (const auto& line : header_lines) names.push_back(line.substr(0, line.find(':')));
  return names;
}

Json LoggedRequest::to_json() const {
  Json lines = Json::array();
  for (const auto& line : header_lines) lines.push_back(unicode::lossy_utf8(line));
  return Json{{"method", method},
              {"target", unicode::lossy_utf8(target)},
              {"headers", lines},
              {"body", unicode::lossy_utf8(body)},
              {"bodyBase64", base64(body)}};
}

// Reads until the blank line, splits the head, then tops the body up to its declared length. The
// last chunk read for the head may already hold the start of the body.
std::optional<LoggedRequest> read_http_request(Stream& stream) {
  std::string buffer;
  std::size_t head_end;
  char chunk[4096];
  // Searches the whole buffer each time, since the four-byte terminator can be split between two
  // reads.
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > 1024 * 1024) return std::nullopt;
    const std::size_t n = stream.read(chunk, sizeof chunk);
    if (n == 0) return std::nullopt;
    buffer.append(chunk, n);
  }
  LoggedRequest request;
  std::string_view head(buffer.data(), head_end);
  const auto first_break = head.find("\r\n");
  const std::string_view request_line = head.substr(0, first_break);
  const auto space1 = request_line.find(' ');
  // The first and last space bound the target, so spaces inside it survive: "GET /a b HTTP/1.1"
  // gives "/a b". With a single space both searches meet and the request is refused.
  const auto space2 = request_line.rfind(' ');
  if (space1 == std::string_view::npos || space2 == space1) return std::nullopt;
  request.method = std::string(request_line.substr(0, space1));
  request.target = std::string(request_line.substr(space1 + 1, space2 - space1 - 1));
  if (first_break != std::string_view::npos) {
    std::string_view rest = head.substr(first_break + 2);
    while (!rest.empty()) {
      const auto next = rest.find("\r\n");
      request.header_lines.emplace_back(rest.substr(0, next));
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 2);
    }
  }
  request.body = buffer.substr(head_end + 4);
  std::size_t length = 0;
  if (auto declared = request.header("Content-Length")) length = std::stoul(*declared);
  while (request.body.size() < length) {
    // Asks for no more than the body lacks: with 1000 of 5000 bytes here, the next read takes at
    // most 4000, not 4096.
    const std::size_t n = stream.read(chunk, std::min(sizeof chunk, length - request.body.size()));
    if (n == 0) return std::nullopt;
    request.body.append(chunk, n);
  }
  return request;
}

std::string http_answer_bytes(int status, const std::vector<std::string>& header_lines, std::string_view body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  for (const auto& line : header_lines) out += line + "\r\n";
  out += "\r\n";
  out += body;
  return out;
}

LoopbackServer::LoopbackServer(Mode mode, std::uint16_t port, Handler handler, const TlsMaterial* tls,
                               const std::string& address_text)
    : mode_(mode), handler_(std::move(handler)) {
  // A client that leaves mid-answer must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  if (mode_ == Mode::Tls) {
    if (tls == nullptr) throw std::invalid_argument("a TLS listener needs its material");
    ssl_context_ = make_server_context(*tls);
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  const int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::inet_pton(AF_INET, address_text.c_str(), &address.sin_addr) != 1 ||
      (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
    ::close(listen_fd_);
    if (ssl_context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
    throw std::invalid_argument("not a loopback address: " + address_text);
  }
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 64) != 0) {
    // Looks at errno first, because close() may overwrite it.
    const bool in_use = errno == EADDRINUSE;
    ::close(listen_fd_);
    if (ssl_context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
    const std::string what = "cannot listen on " + address_text + ":" + std::to_string(port);
    if (in_use) throw AddressInUse(what);
    throw std::runtime_error(what);
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last: the loop uses the members set above, and a throw with the thread already running
  // would end the process.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  stop();
  if (ssl_context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
}

// A repeated call returns at once. It must not come from a handler, whose own thread it would wait
// for.
void LoopbackServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    // Ended connections still in the list have fd -1, so a descriptor number reused since then is
    // not touched.
    for (auto& connection : connections_) ::shutdown(connection.fd, SHUT_RDWR);
  }
  // Joined without the mutex, which the accept loop needs to see the flag. The listening
  // descriptor is closed only afterwards, so accept4 cannot run on a reused number.
  acceptor_.join();
  ::close(listen_fd_);
  std::list<Connection> remaining;
  {
    std::lock_guard lock(mutex_);
    // The threads need the mutex to finish, so they are joined from a private list. Swapping a
    // std::list keeps its elements in place, and the references held by serve() stay valid.
    remaining.swap(connections_);
  }
  for (auto& connection : remaining) connection.thread.join();
}

void LoopbackServer::accept_loop() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Taken only after accept4 returns, so waiting for clients does not block stop(). A new
    // connection is thus either in the list when stop() walks it or closed here.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    reap_finished();
    // List elements do not move, so the thread can keep this reference. serve() takes the mutex
    // before setting `done`, so `thread` is assigned by the time anyone sees it set.
    auto& connection = connections_.emplace_back();
    connection.fd = fd;
    connection.thread = std::thread([this, &connection] { serve(connection); });
  }
}

// Called with the mutex held. `done` is set under that mutex as a thread's last step, so join()
// waits only for the thread to return.
void LoopbackServer::reap_finished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->done) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void LoopbackServer::serve(Connection& connection) {
  const int fd = connection.fd;
  if (mode_ == Mode::StallHandshake) {
    char sink[1024];
    while (::recv(fd, sink, sizeof sink, 0) > 0) {
    }  // never answers; ends when the client leaves or the server stops
  } else if (mode_ == Mode::Plain) {
    PlainStream stream(fd);
    handler_(stream);
  } else {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_context_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      TlsStream stream(ssl);
      handler_(stream);
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ERR_clear_error();
  }
  // Closing and clearing fd under the mutex keeps stop() from shutting down a number the kernel
  // has already given to another socket.
  std::lock_guard lock(mutex_);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  connection.fd = -1;
  connection.done = true;
}

}  // namespace tavro::testing
