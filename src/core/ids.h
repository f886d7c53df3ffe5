// Random identifiers and content hashes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// A random UUID version 4 in its canonical lower-case text form.
std::string new_uuid_v4();
// True for the canonical 8-4-4-4-12 lower-case hexadecimal form.
bool is_canonical_uuid(std::string_view text);

// SHA-256 of the bytes as 64 lower-case hexadecimal characters.
std::string sha256_hex(std::string_view bytes);

// Incremental SHA-256 for data that arrives in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  void update(const void* data, std::size_t size);
  std::string hex_digest();  // finishes the hash

 private:
  void* context_;
};

std::string to_lower_hex(const unsigned char* data, std::size_t size);

// Cryptographically random bytes (the operating system's generator through OpenSSL).
std::string random_bytes(std::size_t count);

}  // namespace tavro
