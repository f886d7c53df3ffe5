// The interface through which the gateway state reaches the saved-session store.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace tavro::gateway {

enum class StoreErrorKind { Locked, Access, Corrupt, Error };

// "session_store_locked", "session_store_access", "session_store_corrupt", "session_store_error".
const char* store_error_code(StoreErrorKind kind);

// The signed-in session held in memory: the token and the user object.
struct GatewaySession {
  std::string token;
  Json user;
};

// The persisted sign-in: the token and the kept members of the user.
struct SavedSession {
  std::string token;
  Json user;
};

class SessionStore {
 public:
  virtual ~SessionStore() = default;
  virtual std::string session_store_backend_name() const = 0;
  virtual Result<std::optional<SavedSession>, StoreErrorKind> load_session() = 0;
  virtual Result<void, StoreErrorKind> save_session_if_unchanged(const GatewaySession& session) = 0;
  virtual Result<void, StoreErrorKind> save_session_always(const GatewaySession& session) = 0;
  virtual Result<void, StoreErrorKind> clear_session_if_unchanged() = 0;
};

}  // namespace tavro::gateway
