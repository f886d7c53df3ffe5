// Signatures in the minisign format, checked with libsodium (Ed25519). A signature
// file has four lines: an untrusted comment, the signature of the data (of its
// BLAKE2b-512 hash in the prehashed form "ED", of the data itself in the legacy
// form "Ed"), a trusted comment, and the global signature over the data's
// signature and that comment. The trusted comment is only handed out once both
// signatures hold, so nothing in it can be trusted before.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/base64.h"

namespace tavro::platform {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

enum class SignatureFailure {
  KeyText,          // not a minisign public-key file of an Ed25519 key
  SignatureText,    // not a minisign signature file (lines, base64, algorithm)
  OtherKey,         // made with another key: the key ids differ
  DataSignature,    // the signature of the data does not verify
  GlobalSignature,  // the signature over the signature and the trusted comment does not verify
};

std::string_view signature_failure_text(SignatureFailure failure);

// The text of a public-key file: an untrusted comment line, then the key line.
Result<MinisignPublicKey, SignatureFailure> parse_minisign_public_key(std::string_view key_file);

// Verifies the signature file's signatures of `data` and answers its trusted
// comment (the text after "trusted comment: ").
Result<std::string, SignatureFailure> verify_minisign(const MinisignPublicKey& key, std::string_view signature_file,
                                                      std::string_view data);

}  // namespace tavro::platform
