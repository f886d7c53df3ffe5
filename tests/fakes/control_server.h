// The plain-HTTP control port of a fake server program: each request goes to the
// handler of its method and path, whose JSON value is the answer. A handler that
// throws answers 400 with the reason; an unknown request answers 404.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/json.h"
#include "fakes/loopback_server.h"

namespace tavro::testing {

class ControlServer {
 public:
  using Handler = std::function<Json(const LoggedRequest&)>;
  using Routes = std::map<std::pair<std::string, std::string>, Handler>;  // (method, path)

  ControlServer(std::uint16_t port, Routes routes);
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;
  std::uint16_t port() const { return server_->port(); }

  // The request log as the control answers list it.
  static Json log_json(const std::vector<LoggedRequest>& log);

 private:
  void handle(Stream& stream);

  Routes routes_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace tavro::testing
