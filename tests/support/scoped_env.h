// Sets or unsets environment variables for one test and puts every one back as it
// was when the object goes away. Only tests change the environment.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavro::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tavro::testing
