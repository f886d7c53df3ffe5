/*
 * Reads minisign public keys and checks signature files against them. Both kinds of file pass
 * through lines_of and decode_base64, and their decoded key and signature lines begin alike: two
 * algorithm bytes, then the key id. verify_minisign goes from the form of the text to the key id,
 * the data's signature and lastly the global signature, and stops with a failure of its own kind
 * at the first step that does not hold.
 */
#include "platform/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace tavro::platform {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kKeyLineSize = 2 + kKeyIdSize + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureLineSize = 2 + kKeyIdSize + crypto_sign_BYTES;

bool sodium_ready() {
  // sodium_init answers 0 at first, 1 when already initialised and -1 on failure. The static keeps
  // the first answer, and its initialisation is thread-safe.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The lines of a small text file: split at "\n", a "\r" before it dropped. A final
// line break is allowed; nothing may follow the expected lines.
std::optional<std::vector<std::string_view>> lines_of(std::string_view text, std::size_t expected) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The lines are views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b";
    // another "\n" at the end would add an empty third line and fail a count of two.
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (lines.size() != expected) return std::nullopt;
  return lines;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::string_view signature_failure_text(SignatureFailure failure) {
  switch (failure) {
    case SignatureFailure::KeyText:
      return "the public key is not a minisign key";
    case SignatureFailure::SignatureText:
      return "the signature is not a minisign signature";
    case SignatureFailure::OtherKey:
      return "the signature was made with another key";
    case SignatureFailure::DataSignature:
      return "the signature does not match the data";
    case SignatureFailure::GlobalSignature:
      return "the trusted comment does not match its signature";
  }
  return "the signature cannot be checked";
}

Result<MinisignPublicKey, SignatureFailure> parse_minisign_public_key(std::string_view key_file) {
  auto lines = lines_of(key_file, 2);
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix)) return fail(SignatureFailure::KeyText);
  auto key_line = decode_base64((*lines)[1]);
  // The exact size is checked before the fixed-length copies below, which do not check it
  // themselves.
  if (!key_line || key_line->size() != kKeyLineSize || key_line->compare(0, 2, "Ed") != 0) {
    return fail(SignatureFailure::KeyText);
  }
  MinisignPublicKey key;
  std::copy_n(bytes_of(*key_line) + 2, kKeyIdSize, key.key_id.begin());
  std::copy_n(bytes_of(*key_line) + 2 + kKeyIdSize, key.key.size(), key.key.begin());
  return key;
}

Result<std::string, SignatureFailure> verify_minisign(const MinisignPublicKey& key, std::string_view signature_file,
                                                      std::string_view data) {
  // Without a working library nothing can be verified, so this counts as a failed data signature.
  if (!sodium_ready()) return fail(SignatureFailure::DataSignature);
  auto lines = lines_of(signature_file, 4);
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix) || !(*lines)[2].starts_with(kTrustedPrefix)) {
    return fail(SignatureFailure::SignatureText);
  }
  auto signature_line = decode_base64((*lines)[1]);
  auto global_signature = decode_base64((*lines)[3]);
  // libsodium takes a signature as a bare pointer and reads crypto_sign_BYTES from it, so both
  // lengths must be right before the calls below.
  if (!signature_line || signature_line->size() != kSignatureLineSize || !global_signature ||
      global_signature->size() != crypto_sign_BYTES) {
    return fail(SignatureFailure::SignatureText);
  }
  const std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
  const bool prehashed = algorithm == "ED";
  if (!prehashed && algorithm != "Ed") return fail(SignatureFailure::SignatureText);
  // The id only tells a signature by another key from one that does not match the data; the proof
  // is the verification that follows.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), bytes_of(*signature_line) + 2)) {
    return fail(SignatureFailure::OtherKey);
  }

  const std::string_view signature = std::string_view(*signature_line).substr(2 + kKeyIdSize);
  int verified = -1;
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    // In the prehashed form the 64-byte digest is the signed message, so the data itself does not
    // go into the signature check.
    crypto_generichash(digest, sizeof digest, bytes_of(data), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(bytes_of(signature), digest, sizeof digest, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(bytes_of(signature), bytes_of(data), data.size(), key.key.data());
  }
  if (verified != 0) return fail(SignatureFailure::DataSignature);

  const std::string_view comment = (*lines)[2].substr(kTrustedPrefix.size());
  // The signed bytes are the 64 raw signature bytes, without algorithm and key id, followed by the
  // comment without its prefix or line ending. This ties the comment to this signature: one taken
  // from another file does not verify.
  std::string signed_part(signature);
  signed_part.append(comment);
  if (crypto_sign_verify_detached(bytes_of(*global_signature), bytes_of(signed_part), signed_part.size(),
                                  key.key.data()) != 0) {
    return fail(SignatureFailure::GlobalSignature);
  }
  // A copy is returned because `comment` points into the caller's signature file.
  return std::string(comment);
}

}  // namespace tavro::platform
