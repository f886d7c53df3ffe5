// What the gateway's session mutex guards: the held session and the generation
// that tells later work whether the session it speaks of is still this one.
#pragma once

#include <cstdint>
#include <optional>

#include "gateway/session_store.h"

namespace tavro::gateway {

struct SessionState {
  std::optional<GatewaySession> session;
  std::uint64_t generation = 0;
  bool restored = false;
  bool clear_pending = false;
};

}  // namespace tavro::gateway
