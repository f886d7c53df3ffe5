// The saved-session store over the application data directory.
#pragma once

#include <filesystem>

#include "gateway/session_store.h"

namespace tavro::gateway {

class DpapiSessionStore final : public SessionStore {
 public:
  explicit DpapiSessionStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

  std::string session_store_backend_name() const override { return "dpapi"; }
  Result<std::optional<SavedSession>, StoreErrorKind> load_session() override;
  Result<void, StoreErrorKind> save_session_if_unchanged(const GatewaySession& session) override;
  Result<void, StoreErrorKind> save_session_always(const GatewaySession& session) override;
  Result<void, StoreErrorKind> clear_session_if_unchanged() override;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
};

}  // namespace tavro::gateway
