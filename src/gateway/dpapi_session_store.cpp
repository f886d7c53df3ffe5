#include "gateway/dpapi_session_store.h"

#include <cstdint>
#include <limits>
#include <system_error>

#include "core/ids.h"
#include "gateway/saved_session_form.h"
#include "platform/file_lock.h"
#include "platform/files.h"

namespace tavro::gateway {
namespace {

// The session is the user's alone: the directory, the file and the lock file are
// open to nobody else.
constexpr std::uint32_t kDirectoryPermissions = 0700;
constexpr std::uint32_t kFilePermissions = 0600;

constexpr std::string_view kTemporaryAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kTemporaryNameTries = 100;

// ".tmp" and six random letters or digits.
std::string temporary_name() {
  std::string name = ".tmp";
  while (name.size() < 10) {
    for (const char byte : random_bytes(16)) {
      const auto value = static_cast<unsigned char>(byte);
      // 248 = 4 * 62: the values above would favour the first letters.
      if (value < 248 && name.size() < 10) name += kTemporaryAlphabet[value % kTemporaryAlphabet.size()];
    }
  }
  return name;
}

bool is_missing(const IoError& error) { return error.code == std::errc::no_such_file_or_directory; }

Failure<StoreErrorKind> store_error() { return fail(StoreErrorKind::Error); }

}  // namespace

// The lock file and the store mutex, held together for one operation. The lock
// file is taken first and let go last.
struct DpapiSessionStore::Entry {
  platform::LockedFile lock;
  BreakableMutex<Cache>::Guard cache;
};

DpapiSessionStore::DpapiSessionStore(std::filesystem::path directory,
                                     std::shared_ptr<platform::DataProtection> protection)
    : directory_(std::move(directory)), protection_(std::move(protection)) {}

Result<DpapiSessionStore::Entry, StoreErrorKind> DpapiSessionStore::enter() {
  if (!platform::create_directories(directory_, kDirectoryPermissions)) return store_error();
  auto lock = platform::lock_file_exclusive(directory_ / kSessionLockFileName, kFilePermissions);
  if (!lock) return store_error();
  auto cache = cache_.lock();
  if (!cache) return store_error();  // the lock file is released on the way out
  return Entry{std::move(*lock), std::move(*cache)};
}

Result<std::optional<std::string>, StoreErrorKind> DpapiSessionStore::read_session_file() const {
  auto file = platform::open_regular_file(directory_ / kSessionFileName);
  if (!file) {
    const auto& failure = file.error();
    if (failure.reason == platform::OpenFailure::Reason::Io && is_missing(failure.error)) {
      return std::optional<std::string>();
    }
    return store_error();
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    auto got = file->read(buffer, sizeof buffer);
    if (!got) return store_error();
    if (*got == 0) break;
    bytes.append(buffer, *got);
  }
  return std::optional<std::string>(std::move(bytes));
}

Result<void, StoreErrorKind> DpapiSessionStore::write_session_file_atomic(std::string_view bytes) const {
  std::filesystem::path temporary;
  std::optional<platform::File> file;
  for (int tries = 0; tries < kTemporaryNameTries && !file; ++tries) {
    temporary = directory_ / temporary_name();
    auto created = platform::create_new_file(temporary, kFilePermissions);
    if (created) {
      file.emplace(std::move(*created));
    } else if (created.error().code != std::errc::file_exists) {
      return store_error();
    }
  }
  if (!file) return store_error();

  const bool replaced = file->write_all(bytes).ok() && file->sync().ok() && file->close().ok() &&
                        platform::rename_replacing(temporary, directory_ / kSessionFileName).ok();
  if (!replaced) {
    file.reset();
    (void)platform::remove_file(temporary);  // the answer is the write's failure either way
    return store_error();
  }
  // The new content is in place; flushing the directory only makes the rename
  // durable sooner, and its failure does not undo the write.
  (void)platform::sync_directory(directory_);
  return {};
}

Result<std::string, StoreErrorKind> DpapiSessionStore::dpapi_crypt(std::string_view bytes, bool protect) const {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return fail(StoreErrorKind::Corrupt);
  auto done = protect ? protection_->protect(bytes) : protection_->unprotect(bytes);
  if (done) return std::move(*done);
  // A key service that cannot be used now (none at all, or a locked keyring) is
  // no damage of the file: it reads as the store's own error in both directions.
  if (protect || done.error() == platform::ProtectionFailure::Unavailable) return store_error();
  return fail(StoreErrorKind::Corrupt);
}

Result<std::string, StoreErrorKind> DpapiSessionStore::decode_session_blob(std::string_view bytes) const {
  TAVRO_ASSIGN(const std::string plain, dpapi_crypt(bytes, false));
  auto saved = deserialize_saved_session(plain);
  if (!saved) return fail(StoreErrorKind::Corrupt);
  return std::move(saved->token);
}

Result<std::optional<SavedSession>, StoreErrorKind> DpapiSessionStore::load_session() {
  TAVRO_ASSIGN(Entry entry, enter());
  TAVRO_ASSIGN(const std::optional<std::string> file, read_session_file());
  if (!file || file->empty()) return std::optional<SavedSession>();
  TAVRO_ASSIGN(const std::string plain, dpapi_crypt(*file, false));
  auto saved = deserialize_saved_session(plain);
  if (!saved) return fail(StoreErrorKind::Corrupt);
  *entry.cache = *file;
  return std::optional<SavedSession>(std::move(*saved));
}

Result<void, StoreErrorKind> DpapiSessionStore::save_session(const GatewaySession& session, bool forced) {
  // Serialised and protected before the lock file is taken: it is held only for the file work.
  auto text = serialize_saved_session(session);
  if (!text) return store_error();
  TAVRO_ASSIGN(const std::string sealed, dpapi_crypt(*text, true));

  TAVRO_ASSIGN(Entry entry, enter());
  TAVRO_ASSIGN(const std::optional<std::string> file, read_session_file());
  const std::string current = file.value_or("");
  const Cache& cache = *entry.cache;
  if (!forced && (current.empty() || !cache || current != *cache)) return store_error();
  TAVRO_TRY(write_session_file_atomic(sealed));
  *entry.cache = sealed;
  return {};
}

Result<void, StoreErrorKind> DpapiSessionStore::save_session_if_unchanged(const GatewaySession& session) {
  return save_session(session, false);
}

Result<void, StoreErrorKind> DpapiSessionStore::save_session_always(const GatewaySession& session) {
  return save_session(session, true);
}

Result<void, StoreErrorKind> DpapiSessionStore::clear_session_if_unchanged() {
  TAVRO_ASSIGN(Entry entry, enter());
  TAVRO_ASSIGN(const std::optional<std::string> file, read_session_file());
  const Cache& cache = *entry.cache;
  if (!file || !cache || file->empty()) return {};

  if (*file != *cache) {
    TAVRO_ASSIGN(const std::string cached_token, decode_session_blob(*cache));
    auto file_token = decode_session_blob(*file);
    // A file that cannot be opened while the cached copy can is damaged: no
    // instance can sign in with it, and keeping it would make sign-out fail.
    if (!file_token && file_token.error() != StoreErrorKind::Corrupt) return file_token.failure();
    if (file_token && *file_token != cached_token) return {};  // another sign-in's file stays
  }
  TAVRO_TRY(write_session_file_atomic(""));
  *entry.cache = std::nullopt;
  return {};
}

}  // namespace tavro::gateway
