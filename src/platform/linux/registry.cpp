#include "platform/registry.h"

namespace tavro::platform {
namespace {

// Linux keeps no registry: every key is missing.
class EmptyRegistry final : public RegistryReader {
 public:
  std::optional<std::vector<std::string>> subkey_names(RegistryRoot, std::string_view) const override {
    return std::nullopt;
  }
  std::optional<std::string> string_value(RegistryRoot, std::string_view, std::string_view) const override {
    return std::nullopt;
  }
};

}  // namespace

const RegistryReader& system_registry() {
  static const EmptyRegistry registry;
  return registry;
}

}  // namespace tavro::platform
