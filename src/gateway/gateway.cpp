#include "gateway/gateway.h"

namespace tavro::gateway {

std::shared_ptr<Gateway> build_gateway(std::unique_ptr<SessionStore> store) {
  auto gateway = std::make_shared<Gateway>();
  gateway->store = std::move(store);
  return gateway;
}

}  // namespace tavro::gateway
