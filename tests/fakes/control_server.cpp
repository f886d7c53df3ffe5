/*
 * Serves JSON over plain loopback HTTP, one request per stream: method and path select a route,
 * and what it returns becomes the body.
 */
#include "fakes/control_server.h"

namespace tavro::testing {

// The callback captures this and reads routes_, so the object must stay at its address while the
// server runs.
ControlServer::ControlServer(std::uint16_t port, Routes routes)
    : routes_(std::move(routes)),
      server_(std::make_unique<LoopbackServer>(LoopbackServer::Mode::Plain, port,
                                               [this](Stream& stream) { handle(stream); })) {}

ControlServer::~ControlServer() { server_->stop(); }

Json ControlServer::log_json(const std::vector<LoggedRequest>& log) {
  Json answer = Json::array();
  for (const auto& logged : log) answer.push_back(logged.to_json());
  return answer;
}

void ControlServer::handle(Stream& stream) {
  auto request = read_http_request(stream);
  // An unreadable request gets no answer at all.
  if (!request) return;
  Json answer = Json::object();
  int status = 200;
  auto route = routes_.find({request->method, request->path()});
  if (route == routes_.end()) {
    status = 404;
    answer = Json{{"error", "unknown control request"}};
  } else {
    // A route reports a bad request by throwing; the message becomes the 400 body.
    try {
      answer = route->second(*request);
    } catch (const std::exception& e) {
      status = 400;
      answer = Json{{"error", e.what()}};
    }
  }
  // Serialized first because Content-Length needs its size in bytes.
  const std::string body = answer.dump();
  stream.write(http_answer_bytes(
      status, {"Content-Type: application/json", "Content-Length: " + std::to_string(body.size()), "Connection: close"},
      body));
}

}  // namespace tavro::testing
