// Data protection on Linux: AES-256-GCM with a random key per user and program,
// kept as a secret of the user's default Secret Service collection.
//
// libsecret's simple calls unlock a locked collection, which shows a prompt; the
// protection must never ask anything, so it works on the collection object: it
// reads the default collection's lock state first and stops when it is locked,
// and searches without the unlock flag.
//
// Sealed form: one format byte, a 12-byte random nonce, the ciphertext and the
// 16-byte tag; the format byte is authenticated with the rest.
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_protection.h"

namespace tavro::platform {
namespace {

constexpr unsigned char kSealedFormat = 1;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr const char* kKeyContentType = "text/plain";

using Failure = ProtectionFailure;

// A key that is wiped when it goes away.
struct Key {
  std::array<unsigned char, kKeyBytes> bytes{};
  Key() = default;
  Key(const Key&) = default;
  Key& operator=(const Key&) = default;
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ItemListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

const SecretSchema* key_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "tavro.connect.DataProtectionKey";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "application";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

std::string to_hex(const Key& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : key.bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<Key> key_from_hex(std::string_view text) {
  if (text.size() != kKeyBytes * 2) return std::nullopt;
  Key key;
  for (std::size_t i = 0; i < kKeyBytes; ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key.bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return key;
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::optional<std::string> seal(const Key& key, std::string_view plain) {
  std::array<unsigned char, kNonceBytes> nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;

  std::string sealed(1 + kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  out[0] = kSealedFormat;
  std::copy(nonce.begin(), nonce.end(), out + 1);
  unsigned char* cipher = out + 1 + kNonceBytes;
  int length = 0;
  int final_length = 0;
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce.data()) != 1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, out, 1) != 1 ||
      EVP_EncryptUpdate(context.get(), cipher, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), cipher + length, &final_length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), cipher + plain.size()) !=
          1) {
    return std::nullopt;
  }
  return sealed;
}

// The plain bytes, or nothing when the key does not open them (another key, or damage).
std::optional<std::string> open_sealed(const Key& key, std::string_view sealed) {
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  const std::size_t cipher_size = sealed.size() - 1 - kNonceBytes - kTagBytes;
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;
  std::string plain(cipher_size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  std::array<unsigned char, kTagBytes> tag{};
  std::copy(in + 1 + kNonceBytes + cipher_size, in + sealed.size(), tag.begin());
  int length = 0;
  int final_length = 0;
  const bool opened =
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), in + 1) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, in, 1) == 1 &&
      EVP_DecryptUpdate(context.get(), out, &length, in + 1 + kNonceBytes, static_cast<int>(cipher_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(context.get(), out + length, &final_length) == 1;
  if (!opened) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

// The default collection and the service it belongs to, which a collection does
// not keep alive by itself.
struct OpenCollection {
  GObjectPtr<SecretService> service;
  GObjectPtr<SecretCollection> collection;
  SecretCollection* get() const { return collection.get(); }
};

class SecretServiceProtection final : public DataProtection {
 public:
  explicit SecretServiceProtection(DataProtectionSettings settings) : settings_(std::move(settings)) {}

  Result<std::string, Failure> protect(std::string_view plain) override {
    if (plain.size() > static_cast<std::size_t>(INT32_MAX) - kTagBytes) return fail(Failure::Unavailable);
    TAVRO_ASSIGN(const OpenCollection collection, open_default_collection());
    TAVRO_ASSIGN(std::vector<Key> keys, stored_keys(collection.get()));
    if (keys.empty()) {
      TAVRO_TRY(store_new_key(collection.get()));
      // Read back what the service holds: another instance may have stored a key of its
      // own meanwhile. Both stay, and opening tries every key, so neither seal is lost.
      TAVRO_ASSIGN(keys, stored_keys(collection.get()));
      if (keys.empty()) return fail(Failure::Unavailable);
    }
    auto sealed = seal(keys.front(), plain);
    if (!sealed) return fail(Failure::Unavailable);
    return std::move(*sealed);
  }

  Result<std::string, Failure> unprotect(std::string_view sealed) override {
    if (sealed.size() < 1 + kNonceBytes + kTagBytes || static_cast<unsigned char>(sealed[0]) != kSealedFormat ||
        sealed.size() > static_cast<std::size_t>(INT32_MAX)) {
      return fail(Failure::Corrupt);
    }
    TAVRO_ASSIGN(const OpenCollection collection, open_default_collection());
    TAVRO_ASSIGN(const std::vector<Key> keys, stored_keys(collection.get()));
    for (const Key& key : keys) {
      if (auto plain = open_sealed(key, sealed)) return std::move(*plain);
    }
    // No key of this user opens it: sealed elsewhere, with a key since lost, or damaged.
    return fail(Failure::Corrupt);
  }

 private:
  // The user's default collection, when it is there and unlocked. Nothing here
  // unlocks anything, so nothing here can prompt.
  Result<OpenCollection, Failure> open_default_collection() const {
    GError* raw_error = nullptr;
    // A service object of its own for every call: nothing read earlier (the
    // collection's lock state above all) is taken for current.
    GObjectPtr<SecretService> service(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &raw_error));
    ErrorPtr error(raw_error);
    if (!service) return fail(Failure::Unavailable);
    raw_error = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw_error));
    error.reset(raw_error);
    if (!collection || secret_collection_get_locked(collection.get())) return fail(Failure::Unavailable);
    return OpenCollection{std::move(service), std::move(collection)};
  }

  AttributesPtr attributes() const {
    AttributesPtr table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("application"),
                        const_cast<char*>(settings_.application.c_str()));
    return table;
  }

  Result<std::vector<Key>, Failure> stored_keys(SecretCollection* collection) const {
    GError* raw_error = nullptr;
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
    ItemListPtr items(
        secret_collection_search_sync(collection, key_schema(), attributes().get(), flags, nullptr, &raw_error));
    ErrorPtr error(raw_error);
    if (error) return fail(Failure::Unavailable);
    std::vector<Key> keys;
    for (GList* node = items.get(); node != nullptr; node = node->next) {
      SecretValuePtr value(secret_item_get_secret(static_cast<SecretItem*>(node->data)));
      if (!value) continue;
      gsize length = 0;
      const gchar* text = secret_value_get(value.get(), &length);
      if (auto key = key_from_hex(std::string_view(text, length))) keys.push_back(*key);
    }
    return keys;
  }

  Result<void, Failure> store_new_key(SecretCollection* collection) const {
    Key key;
    if (RAND_bytes(key.bytes.data(), static_cast<int>(key.bytes.size())) != 1) return fail(Failure::Unavailable);
    std::string text = to_hex(key);
    SecretValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), kKeyContentType));
    OPENSSL_cleanse(text.data(), text.size());
    const std::string label = "Tavro Connect saved-session key (" + settings_.application + ")";
    GError* raw_error = nullptr;
    GObjectPtr<SecretItem> item(secret_item_create_sync(collection, key_schema(), attributes().get(), label.c_str(),
                                                        value.get(), SECRET_ITEM_CREATE_NONE, nullptr, &raw_error));
    ErrorPtr error(raw_error);
    if (!item) return fail(Failure::Unavailable);
    return {};
  }

  DataProtectionSettings settings_;
};

}  // namespace

std::unique_ptr<DataProtection> make_user_data_protection(DataProtectionSettings settings) {
  return std::make_unique<SecretServiceProtection>(std::move(settings));
}

}  // namespace tavro::platform
