// The gateway state: the HTTP client, the session store and the session slot.
// Registered as managed state by the setup hook; the gateway-family commands read it.
#pragma once

#include <memory>

#include "gateway/session_store.h"

namespace tavro::gateway {

struct Gateway {
  std::unique_ptr<SessionStore> store;
};

std::shared_ptr<Gateway> build_gateway(std::unique_ptr<SessionStore> store);

}  // namespace tavro::gateway
