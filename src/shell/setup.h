// The setup hook: runs once on the main thread when the event loop starts, after
// the framework has created the hidden window. It prepares the data directory,
// the gateway state and the window before the page can call anything.
#pragma once

#include <ostream>
#include <string>

#include "gateway/gateway.h"
#include "platform/desktop.h"
#include "shell/shell_services.h"
#include "shell/state_registry.h"

namespace tavro::shell {

struct SetupEnv {
  DataDirResolver data_dir;
  StateRegistry* registry = nullptr;
  std::ostream* err = nullptr;
  gateway::GatewaySettings gateway;  // the build's gateway origin and extra CA
  std::string identifier;            // the application identifier: whose key protects the saved session
};

inline constexpr double kWindowZoom = 0.75;

Status setup_app(platform::DesktopApp& app, const SetupEnv& env);

}  // namespace tavro::shell
