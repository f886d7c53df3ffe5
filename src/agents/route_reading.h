// What detection reads from an agent's configuration: whether it routes the
// agent to the gateway, and the model (with its label), the reasoning effort and
// an unusable model that it names. Values that the configuration does not name,
// or that do not apply to the agent, are none.
#pragma once

#include <optional>
#include <string>

namespace tavro::agents {

struct RouteReading {
  bool route = false;
  std::optional<std::string> model;
  std::optional<std::string> effort;
  std::optional<std::string> model_label;
  std::optional<std::string> incompatible_model;
};

}  // namespace tavro::agents
