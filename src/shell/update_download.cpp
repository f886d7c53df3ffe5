/*
 * Fetches a package with one GET into a single string. The head is judged first: it fixes the
 * total and turns away the body of an answer that is not 2xx. Then each piece is appended and
 * counted, and the pacer decides whether a progress message goes out. Both callbacks work on the
 * locals of download_update_package by reference, so they are valid only during that call.
 */
#include "shell/update_download.h"

#include <charconv>

#include "platform/https_url.h"

namespace tavro::shell {
namespace {

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

}  // namespace

bool ProgressPacer::after_piece(std::uint64_t received, std::optional<std::uint64_t> total) {
  const auto now = clock_.now();
  // With a message at 0 ms, pieces at 50 and 119 ms stay silent and one at 120 ms is due. Silent
  // pieces leave last_message_ alone; otherwise a quick stream of pieces would keep pushing the
  // next message back.
  const bool due = !last_message_ || now - *last_message_ >= kSpacing || (total && received == *total);
  if (due) last_message_ = now;
  return due;
}

std::optional<std::uint64_t> announced_length(const platform::HttpResponseHead& head) {
  const auto value = head.header("Content-Length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t length = 0;
  const char* end = value->data() + value->size();
  auto [ptr, ec] = std::from_chars(value->data(), end, length);
  // The whole value has to be digits that fit 64 bits: "12a", "-1" and an overflowing number all
  // count as unknown length.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return length;
}

OrderedJson download_progress_json(std::uint64_t received, std::optional<std::uint64_t> total) {
  OrderedJson message;
  message["received"] = received;
  message["total"] = total ? OrderedJson(*total) : OrderedJson(nullptr);
  return message;
}

Result<std::string, UpdaterFailure> download_update_package(const Update& update, const Clock& clock,
                                                            const ProgressSink& progress) {
  auto url = platform::parse_https_url(update.download_url);
  // Only the path goes into the request below, so a query or fragment would be lost silently.
  if (!url || url->query || url->fragment) return fail(UpdaterFailure::network("the package address is not plain"));
  platform::HttpClientSettings client_settings;
  client_settings.origin = url->origin();
  client_settings.extra_ca_file = update.settings.extra_ca_file;
  client_settings.user_agent = "TavroConnect-Updater/" + update.current_version;
  client_settings.total_timeout = update.download_timeout;
  auto client = platform::make_http_client(client_settings);
  if (!client) return fail(UpdaterFailure::network(client.error()));

  std::string package;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  ProgressPacer pacer(clock);
  platform::HttpRequest request;
  request.path = url->path;
  request.headers = {{"Accept", "application/octet-stream"}};
  request.timeout = update.download_timeout;
  request.body_sink = [&](std::string_view piece) {
    package.append(piece);
    received += piece.size();
    if (!pacer.after_piece(received, total)) return;
    if (auto text = to_compact_json(download_progress_json(received, total))) progress(std::move(*text));
  };
  // The length is read from the head; an answer that failed is not read at all.
  const platform::BodyDecision read_body = [&total](const platform::HttpResponseHead& head) {
    if (!is_success(head.status)) return false;
    // Set before the first piece arrives, since the sink compares against it. Without a length it
    // stays empty and the last piece gets no message of its own.
    total = announced_length(head);
    return true;
  };

  auto response = (*client)->send(request, read_body);
  if (!response) return fail(UpdaterFailure::network("package: " + response.error().detail));
  // Turning the body away does not make send fail, so the status is tested again here.
  if (!is_success(response->head.status)) {
    return fail(UpdaterFailure::network("package: status " + std::to_string(response->head.status)));
  }
  // A 2xx answer can still end early, and a cut package must not be returned as whole.
  if (response->body_state != platform::HttpBodyState::Complete) {
    return fail(UpdaterFailure::network("package: the body broke off"));
  }
  return package;
}

}  // namespace tavro::shell
