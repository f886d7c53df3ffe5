// The saved-session store: one protected file, `session.dpapi`, in the
// application data directory, shared by every running instance of the program.
//
// Every operation holds the lock file `session.lock` (between processes) and the
// store mutex (inside the process) for its file work. An instance never
// overwrites or empties a file that another instance has written since for
// another sign-in: the unforced save and the clear act only on the bytes this
// process last read or wrote (the cache).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/breakable_mutex.h"
#include "gateway/session_store.h"
#include "platform/data_protection.h"

namespace tavro::gateway {

inline constexpr std::string_view kSessionFileName = "session.dpapi";
inline constexpr std::string_view kSessionLockFileName = "session.lock";

class DpapiSessionStore final : public SessionStore {
 public:
  DpapiSessionStore(std::filesystem::path directory, std::shared_ptr<platform::DataProtection> protection);

  std::string session_store_backend_name() const override { return "dpapi"; }
  Result<std::optional<SavedSession>, StoreErrorKind> load_session() override;
  Result<void, StoreErrorKind> save_session_if_unchanged(const GatewaySession& session) override;
  Result<void, StoreErrorKind> save_session_always(const GatewaySession& session) override;
  // Empties the file when it holds what this process last read or wrote, or
  // another copy of the same sign-in. A file that no key opens any more while the
  // cached copy still opens is emptied too: signing out must always be possible.
  Result<void, StoreErrorKind> clear_session_if_unchanged() override;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  using Cache = std::optional<std::string>;
  struct Entry;

  Result<Entry, StoreErrorKind> enter();
  Result<void, StoreErrorKind> save_session(const GatewaySession& session, bool forced);
  // The file's bytes; nothing when it does not exist.
  Result<std::optional<std::string>, StoreErrorKind> read_session_file() const;
  Result<void, StoreErrorKind> write_session_file_atomic(std::string_view bytes) const;
  Result<std::string, StoreErrorKind> dpapi_crypt(std::string_view bytes, bool protect) const;
  // The token of a protected session.
  Result<std::string, StoreErrorKind> decode_session_blob(std::string_view bytes) const;

  std::filesystem::path directory_;
  std::shared_ptr<platform::DataProtection> protection_;
  BreakableMutex<Cache> cache_{"session_store_error"};
};

}  // namespace tavro::gateway
