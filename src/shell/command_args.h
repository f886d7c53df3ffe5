// Decoding of a command's page arguments. A missing or mistyped argument ends the
// command with the framework's argument error before any of its own work.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "platform/desktop.h"

namespace tavro::shell {

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);
std::string state_not_managed_error(std::string_view command, std::string_view field);

class CommandArgs {
 public:
  CommandArgs(std::string_view command, const platform::Invocation& invocation);

  // Present, of any JSON type (null included).
  Result<Json> required_value(std::string_view key) const;
  Result<std::string> required_string(std::string_view key) const;
  // Absent or null both read as none.
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::shared_ptr<platform::ProgressChannel>> required_channel(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;

  std::string command_;
  const Json* object_ = nullptr;  // null when the arguments are not a JSON object
  std::shared_ptr<platform::Responder> responder_;
};

}  // namespace tavro::shell
