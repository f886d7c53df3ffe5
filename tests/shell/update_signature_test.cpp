/*
 * Checks that a package is accepted only when its minisign signature fits the key and the bytes
 * and its signed comment names the announced version. The tests sign with a shared key pair, pass
 * the result through expected() to verify_update_package, and vary one input at a time. The
 * parsing of the version field and the comparison of versions are then tested on their own.
 */
#include "shell/update_signature.h"

#include <gtest/gtest.h>

#include "fakes/minisign_keys.h"
#include "platform/base64.h"

namespace tavro::shell {
namespace {

using testing::MinisignKeys;

const MinisignKeys& keys() {
  // Made at first use and then shared, so that the key that signs and the public key in expected()
  // belong together.
  static const MinisignKeys pair;
  return pair;
}

// The literal has 23 written bytes; length 24 also takes in its terminating null. With the filler
// the package is 3024 bytes.
const std::string kPackage = std::string("MZ\x90\x00 installer bytes \xff\x01", 24) + std::string(3000, 'p');

// The last value turns on the rule that the signed comment must carry a version; tests without
// that rule clear require_signed_version afterwards.
PackageSignature expected(const std::string& signature, const std::string& version = "0.2.0") {
  return PackageSignature{keys().public_key_setting(), signature, version, true};
}

// The signature file with its trusted-comment line replaced.
std::string with_comment(std::string file, const std::string& comment) {
  // The leading newline is needed because "untrusted comment: " on the first line contains the
  // same words. Adding 1 steps over it, so only the line's text is replaced. The file must have
  // such a line.
  const auto start = file.find("\ntrusted comment: ") + 1;
  const auto end = file.find('\n', start);
  file.replace(start, end - start, "trusted comment: " + comment);
  return file;
}

TEST(UpdateSignature, BothFormsOfASignatureNamingTheVersionVerify) {
  for (const bool legacy : {false, true}) {
    const auto signature = keys().sign_base64(kPackage, "timestamp:1\tfile:p.exe\tversion:0.2.0", legacy);
    EXPECT_TRUE(verify_update_package(expected(signature), kPackage)) << (legacy ? "legacy" : "prehashed");
  }
}

TEST(UpdateSignature, EveryRefusalIsASignatureFailure) {
  const MinisignKeys other;
  std::string flipped = kPackage;
  // Offset 100 lies in the filler, so 'p' (0x70) becomes 'q' (0x71) and the length stays the same.
  flipped[100] = static_cast<char>(flipped[100] ^ 0x01);
  const std::string good_file = keys().sign(kPackage, "timestamp:1\tversion:0.2.0");

  struct Case {
    const char* what;
    PackageSignature expected;
    std::string package;
  };
  // The cases fail for different reasons. Those naming 0.1.9 or 0.1.46 are properly signed but for
  // another version. The edited comments name the right version, yet were changed after signing,
  // so the signature over the comment no longer fits. In "note:version:0.2.0" the field is called
  // note, so no version is signed.
  const Case cases[] = {
      {"a flipped byte of the package", expected(platform::encode_base64(good_file)), flipped},
      {"a flipped byte, legacy form", expected(keys().sign_base64(kPackage, "version:0.2.0", true)), flipped},
      {"a package signed with another key", expected(other.sign_base64(kPackage, "version:0.2.0")), kPackage},
      {"a trusted comment without a version", expected(keys().sign_base64(kPackage, "timestamp:1\tfile:p.exe")),
       kPackage},
      {"a trusted comment naming another version", expected(keys().sign_base64(kPackage, "timestamp:1\tversion:0.1.9")),
       kPackage},
      {"an old package replayed as a new release", expected(keys().sign_base64(kPackage, "version:0.1.46")), kPackage},
      {"a version field only inside another field", expected(keys().sign_base64(kPackage, "note:version:0.2.0")),
       kPackage},
      {"an edited trusted comment",
       expected(platform::encode_base64(with_comment(good_file, "timestamp:2\tversion:0.2.0"))), kPackage},
      {"a version put into an old comment",
       expected(platform::encode_base64(
           with_comment(keys().sign(kPackage, "timestamp:1\tversion:0.1.9"), "timestamp:1\tversion:0.2.0"))),
       kPackage},
      {"a signature that is not base64", expected("not base64!"), kPackage},
      {"a signature file that is not one", expected(platform::encode_base64("untrusted comment: x\nabc\n")), kPackage},
      {"a public key that is not base64", PackageSignature{"%%%", platform::encode_base64(good_file), "0.2.0", true},
       kPackage},
      {"a public key that is not a key",
       PackageSignature{platform::encode_base64("untrusted comment: k\nAAAA\n"), platform::encode_base64(good_file),
                        "0.2.0", true},
       kPackage},
  };
  for (const auto& c : cases) {
    auto verified = verify_update_package(c.expected, c.package);
    ASSERT_FALSE(verified) << c.what;
    // The caller sees one code for all of these, whether the key, the encoding, the bytes or the
    // version is wrong.
    EXPECT_EQ(update_error_code(verified.error()), "updateSignature") << c.what;
  }
}

TEST(UpdateSignature, WithoutTheVersionRuleAVersionlessCommentPassesButAWrongVersionNever) {
  auto no_version = expected(keys().sign_base64(kPackage, "timestamp:1"));
  no_version.require_signed_version = false;
  EXPECT_TRUE(verify_update_package(no_version, kPackage));
  auto wrong = expected(keys().sign_base64(kPackage, "version:0.1.0"));
  // Clearing the flag only excuses a missing version: a comment that does name 0.1.0 is still
  // refused for 0.2.0.
  wrong.require_signed_version = false;
  EXPECT_FALSE(verify_update_package(wrong, kPackage));
}

TEST(UpdateSignature, SignedVersionFieldsAndTheirComparison) {
  EXPECT_EQ(signed_version("timestamp:1\tfile:x\tversion:1.2.3"), "1.2.3");
  EXPECT_EQ(signed_version("version:1.2.3\tversion:9.9.9"), "1.2.3");  // the first field counts
  // An empty field is still a field and gives an empty string, while a missing one gives nullopt.
  EXPECT_EQ(signed_version("version:"), "");
  EXPECT_EQ(signed_version("timestamp:1 version:1.2.3"), std::nullopt);  // fields are split at tabs only
  EXPECT_EQ(signed_version(""), std::nullopt);

  struct Case {
    const char* signed_text;
    const char* announced;
    bool same;
  };
  // A leading lowercase v is ignored on either side, even doubled, but a capital V is not. Build
  // and pre-release parts count, so 1.2.3+7 differs from 1.2.3. The two-part 1.2 matches its
  // identical text, yet v1.2 does not match it.
  const Case cases[] = {
      {"1.2.3", "1.2.3", true},     {"v1.2.3", "1.2.3", true},   {"1.2.3", "vv1.2.3", true},
      {"1.2.3+7", "1.2.3+7", true}, {"1.2.3+7", "1.2.3", false}, {"1.2.3-rc.1", "1.2.3", false},
      {"1.2.4", "1.2.3", false},    {"V1.2.3", "1.2.3", false},  {"1.2", "1.2", true},
      {"v1.2", "1.2", false},       {"1.2.3 ", "1.2.3", false},  {"", "1.2.3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_same_release_version(c.signed_text, c.announced), c.same) << c.signed_text << " vs " << c.announced;
  }
}

}  // namespace
}  // namespace tavro::shell
