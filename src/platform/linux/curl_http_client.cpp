// The HTTP client on libcurl with OpenSSL.
//
// What libcurl would do on its own and must not here:
// - re-send a request on a reused connection that died: every request gets a
//   fresh connection that is never reused, so nothing is ever sent twice (an
//   uncertain key creation stays uncertain);
// - follow redirects, or speak anything but https;
// - add "Accept: */*", a form Content-Type to POSTs, "Expect: 100-continue" to
//   large bodies: the request's headers are exactly the caller's;
// - pass header values with line breaks through: they are refused before sending.
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <mutex>

#include "platform/http_client.h"

namespace tavro::platform {
namespace {

struct CurlHandle {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    curl_slist_free_all(headers);
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

// Certificates read once from the extra CA file, added to every connection's store.
class ExtraCertificates {
 public:
  ExtraCertificates() = default;
  ExtraCertificates(const ExtraCertificates&) = delete;
  ExtraCertificates& operator=(const ExtraCertificates&) = delete;
  ~ExtraCertificates() {
    for (X509* cert : certs_) X509_free(cert);
  }

  Status load(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rbe");  // "e": close-on-exec
    if (file == nullptr) return fail("cannot read the extra CA file " + path);
    while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) certs_.push_back(cert);
    std::fclose(file);
    if (certs_.empty()) return fail("no certificate in the extra CA file " + path);
    return {};
  }

  bool empty() const { return certs_.empty(); }

  void add_to(SSL_CTX* context) const {
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (X509* cert : certs_) X509_STORE_add_cert(store, cert);
  }

 private:
  std::vector<X509*> certs_;
};

// What one transfer collects from libcurl's callbacks.
struct Transfer {
  CURL* handle = nullptr;
  const BodyDecision* read_body = nullptr;
  const std::function<void(std::string_view)>* body_sink = nullptr;
  HttpResponseHead head;
  bool head_complete = false;
  bool body_declined = false;
  std::string body;
};

void add_header_line(HttpResponseHead& head, std::string_view line) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  if (!line.empty() && is_blank(line.front())) {
    // An obsolete folded continuation belongs to the header before it.
    if (head.headers.empty()) return;
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    head.headers.back().second += " ";
    head.headers.back().second += line;
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
  head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.head_complete) return length;  // trailers after a chunked body are not the head
  std::string_view line(data, length);
  if (line.ends_with("\r\n"))
    line.remove_suffix(2);
  else if (line.ends_with("\n"))
    line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    // A new head (after an interim 1xx answer, the final one) starts afresh.
    transfer.head = {};
    return length;
  }
  if (!line.empty()) {
    add_header_line(transfer.head, line);
    return length;
  }
  long status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return length;  // an interim answer; the real one follows
  transfer.head.status = static_cast<std::uint16_t>(status);
  transfer.head_complete = true;
  if (transfer.read_body != nullptr && *transfer.read_body && !(*transfer.read_body)(transfer.head)) {
    transfer.body_declined = true;
    return 0;  // ends the transfer here: the body is never read
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.body_sink != nullptr && *transfer.body_sink) {
    (*transfer.body_sink)(std::string_view(data, size * count));
  } else {
    transfer.body.append(data, size * count);
  }
  return size * count;
}

CURLcode on_ssl_context(CURL*, void* context, void* user) {
  static_cast<const ExtraCertificates*>(user)->add_to(static_cast<SSL_CTX*>(context));
  return CURLE_OK;
}

HttpFailure failure(HttpFailure::Kind kind, std::string detail) { return HttpFailure{kind, std::move(detail)}; }

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}

  Status init() {
    TAVRO_TRY(request_url(settings_.origin, HttpRequest{}));  // the origin itself must be sound
    if (!settings_.extra_ca_file.empty()) TAVRO_TRY(extra_certs_.load(settings_.extra_ca_file));
    return {};
  }

  const std::string& origin() const override { return settings_.origin; }

  Result<HttpResponse, HttpFailure> send(const HttpRequest& request, const BodyDecision& read_body) const override {
    auto url = request_url(settings_.origin, request);
    if (!url) return fail(failure(HttpFailure::Kind::Refused, url.error()));
    if (request.method != HttpMethod::Post && request.body) {
      return fail(failure(HttpFailure::Kind::Refused, "a body needs POST"));
    }

    CurlHandle curl;
    if (curl.handle == nullptr) return fail(failure(HttpFailure::Kind::Network, "cannot start a transfer"));
    auto headers = header_list(request);
    if (!headers) return fail(std::move(headers).error());
    curl.headers = *headers;

    Transfer transfer;
    transfer.handle = curl.handle;
    transfer.read_body = &read_body;
    transfer.body_sink = &request.body_sink;
    char error_text[CURL_ERROR_SIZE] = {};
    configure(curl, request, *url, transfer, error_text);

    const CURLcode code = curl_easy_perform(curl.handle);
    if (code == CURLE_OK || transfer.head_complete) {
      HttpResponse response;
      response.head = std::move(transfer.head);
      response.body = std::move(transfer.body);
      if (transfer.body_declined)
        response.body_state = HttpBodyState::NotRead;
      else if (code != CURLE_OK)
        response.body_state = HttpBodyState::Incomplete;
      return response;
    }
    const auto kind = code == CURLE_OPERATION_TIMEDOUT ? HttpFailure::Kind::Timeout : HttpFailure::Kind::Network;
    return fail(failure(kind, error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
  }

 private:
  // The request's headers, plus the entries that remove libcurl's own.
  static Result<curl_slist*, HttpFailure> header_list(const HttpRequest& request) {
    curl_slist* list = nullptr;
    auto append = [&list](const std::string& line) {
      curl_slist* next = curl_slist_append(list, line.c_str());
      if (next == nullptr) return false;
      list = next;
      return true;
    };
    auto refuse = [&list](std::string why) {
      curl_slist_free_all(list);
      return fail(failure(HttpFailure::Kind::Refused, std::move(why)));
    };
    for (const auto& header : request.headers) {
      if (!is_valid_header_name(header.name)) return refuse("invalid header name");
      // The name is safe to quote; the value may be a credential.
      if (!is_valid_header_value(header.value)) return refuse("invalid value of header " + header.name);
      // "Name:" would remove a header in libcurl; "Name;" sends it empty.
      if (!append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value)) {
        return refuse("out of memory");
      }
    }
    for (const char* removal : {"Accept:", "Content-Type:", "Expect:"}) {
      const std::string_view name(removal, std::char_traits<char>::length(removal) - 1);
      if (request.header(name) == nullptr && !append(removal)) return refuse("out of memory");
    }
    return list;
  }

  void configure(CurlHandle& curl, const HttpRequest& request, const std::string& url, Transfer& transfer,
                 char* error_text) const {
    CURL* h = curl.handle;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!extra_certs_.empty()) {
      curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &on_ssl_context);
      curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &extra_certs_);
    }
    curl_easy_setopt(h, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(request.timeout.value_or(settings_.total_timeout).count()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    if (request.method == HttpMethod::Post) {
      const std::string& body = request.body ? *request.body : empty_body_;
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
  }

  HttpClientSettings settings_;
  ExtraCertificates extra_certs_;
  const std::string empty_body_;
};

}  // namespace

Result<std::unique_ptr<HttpClient>> make_http_client(HttpClientSettings settings) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto client = std::make_unique<CurlHttpClient>(std::move(settings));
  TAVRO_TRY(client->init());
  return std::unique_ptr<HttpClient>(std::move(client));
}

}  // namespace tavro::platform
