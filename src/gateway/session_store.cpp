#include "gateway/session_store.h"

namespace tavro::gateway {

const char* store_error_code(StoreErrorKind kind) {
  switch (kind) {
    case StoreErrorKind::Locked:
      return "session_store_locked";
    case StoreErrorKind::Access:
      return "session_store_access";
    case StoreErrorKind::Corrupt:
      return "session_store_corrupt";
    case StoreErrorKind::Error:
      return "session_store_error";
  }
  return "session_store_error";
}

}  // namespace tavro::gateway
