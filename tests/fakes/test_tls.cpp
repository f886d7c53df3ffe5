/*
 * Makes a fresh CA and a server certificate signed by it, and moves the resulting PEM texts to and
 * from a directory. The CA must be complete first, since the server certificate takes its issuer
 * name, key identifier and signature from it. Its private key is not part of the result, so no
 * further certificate can be signed by the same CA later. Failed checks throw std::runtime_error.
 */
#include "fakes/test_tls.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "support/temp_dir.h"

namespace tavro::testing {
namespace {

// Free must return void, which is why the BIO alias uses BIO_free_all: BIO_free returns int.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test TLS material: ") + what);
}

KeyPtr new_key() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Values such as "hash" and "keyid" are computed from the certificates set here, so the
  // subject's key must already be in place.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A null issuer makes the certificate self-signed; `issuer` and `issuer_key` are given together or
// not at all.
CertPtr new_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, bool ca,
                        const std::string& alt_names = "") {
  CertPtr cert(X509_new());
  check(cert != nullptr, "certificate");
  // Versions count from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear the serial fits a positive 16-byte integer without a leading zero byte;
  // 0xFF becomes 0x7F.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // Valid from an hour ago, so a slightly slow clock still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (ca) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_subject_alt_name, alt_names.c_str());
  }
  // Signed last, as the signature covers all the fields above; X509_sign returns the signature's
  // length, 0 on failure.
  check(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "signature");
  return cert;
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string certificate_pem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
  return bio_text(bio.get());
}

std::string key_pem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
  return bio_text(bio.get());
}

}  // namespace

TlsMaterial generate_test_tls() { return generate_test_tls("127.0.0.1"); }

TlsMaterial generate_test_tls(std::string_view ip_address) {
  std::string alt_names = "IP:" + std::string(ip_address);
  if (ip_address != "127.0.0.1") alt_names += ",IP:127.0.0.1";
  alt_names += ",DNS:localhost";
  KeyPtr ca_key = new_key();
  CertPtr ca = new_certificate(ca_key.get(), "Tavro Test CA", nullptr, nullptr, true);
  KeyPtr server_key = new_key();
  const std::string common_name(ip_address);
  CertPtr server = new_certificate(server_key.get(), common_name.c_str(), ca.get(), ca_key.get(), false, alt_names);
  return TlsMaterial{certificate_pem(ca.get()), certificate_pem(server.get()), key_pem(server_key.get())};
}

void write_tls_material(const TlsMaterial& material, const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  write_file(directory / "ca.pem", material.ca_pem);
  write_file(directory / "server.pem", material.cert_pem);
  // The key is created private, never readable by others even for a moment.
  const auto key_path = directory / "server-key.pem";
  // The mode given to open() counts only for a new file, so fchmod also narrows an existing one
  // before the key is written. O_NOFOLLOW refuses a symbolic link at this path.
  const int fd = ::open(key_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  check(fd >= 0, "key file");
  ::fchmod(fd, 0600);
  // A short write counts as failure; the result is kept so the descriptor is closed before check()
  // can throw.
  const bool written =
      ::write(fd, material.key_pem.data(), material.key_pem.size()) == static_cast<ssize_t>(material.key_pem.size());
  ::close(fd);
  check(written, "key file");
}

TlsMaterial read_tls_material(const std::filesystem::path& directory) {
  return TlsMaterial{read_file(directory / "ca.pem"), read_file(directory / "server.pem"),
                     read_file(directory / "server-key.pem")};
}

}  // namespace tavro::testing
