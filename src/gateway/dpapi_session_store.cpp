#include "gateway/dpapi_session_store.h"

namespace tavro::gateway {

// Until the protected store is built, nothing is saved and nothing is found.
Result<std::optional<SavedSession>, StoreErrorKind> DpapiSessionStore::load_session() {
  return std::optional<SavedSession>{};
}
Result<void, StoreErrorKind> DpapiSessionStore::save_session_if_unchanged(const GatewaySession&) {
  return fail(StoreErrorKind::Error);
}
Result<void, StoreErrorKind> DpapiSessionStore::save_session_always(const GatewaySession&) {
  return fail(StoreErrorKind::Error);
}
Result<void, StoreErrorKind> DpapiSessionStore::clear_session_if_unchanged() { return {}; }

}  // namespace tavro::gateway
