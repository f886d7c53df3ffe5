// TLS material made at test time: a throw-away CA and a server certificate for
// 127.0.0.1 and localhost signed by it. Nothing of it is ever kept in the repository.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavro::testing {

struct TlsMaterial {
  std::string ca_pem;    // the CA certificate, which clients trust
  std::string cert_pem;  // the server certificate
  std::string key_pem;   // the server's private key
};

// A new CA and server certificate (EC P-256 keys, valid from an hour ago for 30 days).
TlsMaterial generate_test_tls();
// The same for a server on another loopback address (it also covers 127.0.0.1 and localhost).
TlsMaterial generate_test_tls(std::string_view ip_address);

// ca.pem, server.pem and server-key.pem (mode 0600) in `directory`, created if missing.
void write_tls_material(const TlsMaterial& material, const std::filesystem::path& directory);
TlsMaterial read_tls_material(const std::filesystem::path& directory);

}  // namespace tavro::testing
