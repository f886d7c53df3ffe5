// A stand-in for the product's web site: an HTTPS server on a loopback address,
// port 443 (the only port that official package addresses may use), with a CA
// made at test time. It serves what a test put at each path (the release
// document, packages), in pieces and with pauses when asked, and logs every
// request exactly as it came; other paths answer 404.
//
// In-process (GoogleTest) it takes a free loopback address 127.0.0.2 to
// 127.0.0.254, so tests run side by side without sharing a port; the fake_site
// program wraps it on the build's own site origin for whole-program tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "fakes/control_server.h"
#include "fakes/loopback_server.h"
#include "fakes/test_tls.h"
#include "support/temp_dir.h"

namespace tavro::testing {

struct SiteAnswer {
  int status = 200;
  std::vector<std::string> headers;  // raw lines, sent as given
  std::string body;
  // "Content-Length" is added unless false: the body then ends with the connection.
  bool content_length = true;
  // Sends the body in pieces of these sizes (what is left goes last), pausing
  // between them.
  std::vector<std::size_t> pieces;
  std::chrono::milliseconds pause{0};
  // Sends the head and this many bytes of the body, then closes the connection.
  std::optional<std::size_t> break_after;

  static SiteAnswer json(const Json& body, int status = 200);
  // The control form: {status, headers, body | json | bodyFile, contentLength, pieces, pauseMs, breakAfter};
  // bodyFile names a file whose bytes are the body (binary packages).
  static SiteAnswer from_control(const Json& spec);
};

class FakeSite {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    std::uint16_t port = 443;
    std::optional<TlsMaterial> tls;  // none: fresh material for the address
  };

  explicit FakeSite(Options options);
  ~FakeSite();
  FakeSite(const FakeSite&) = delete;
  FakeSite& operator=(const FakeSite&) = delete;

  // A site on port 443 of a loopback address that no one else holds.
  static std::unique_ptr<FakeSite> on_free_loopback_address();

  std::string origin() const;  // "https://<address>", with ":<port>" unless 443
  std::filesystem::path ca_file() const { return ca_dir_ / "ca.pem"; }

  void serve(const std::string& path, SiteAnswer answer);  // every request for the path, until changed
  void reset();                                            // serves nothing, forgets the log
  std::vector<LoggedRequest> requests() const;
  std::size_t requests_for(const std::string& path) const;

 private:
  void handle(Stream& stream);

  std::string address_;
  TlsMaterial tls_;
  TempDir ca_dir_;
  mutable std::mutex mutex_;
  std::map<std::string, SiteAnswer> answers_;
  std::vector<LoggedRequest> log_;
  std::unique_ptr<LoopbackServer> server_;
};

// A plain-HTTP loopback port for the fake_site program's control requests:
// POST /serve {"path", "answer"}, POST /reset, GET /requests.
class FakeSiteControl {
 public:
  FakeSiteControl(FakeSite& site, std::uint16_t port);
  std::uint16_t port() const { return server_.port(); }

 private:
  ControlServer server_;
};

}  // namespace tavro::testing
