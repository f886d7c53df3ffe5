// Environment variables of a test's own, for code that reads them through an
// EnvironmentReader: the process environment is not looked at.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace tavro::testing {

class FakeEnvironment final : public platform::EnvironmentReader {
 public:
  void set(std::string name, std::string value) { variables_.insert_or_assign(std::move(name), std::move(value)); }

  std::optional<std::string> value(std::string_view name) const override {
    const auto found = variables_.find(name);
    if (found == variables_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

}  // namespace tavro::testing
