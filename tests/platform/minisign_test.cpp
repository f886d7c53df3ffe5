/*
 * Signs small texts with generated keys and checks that verification accepts them, or refuses them
 * for the right reason. A signature file has four lines: an untrusted comment, the signature of
 * the data, a trusted comment, and a global signature that covers the data signature and the
 * trusted comment. Verification returns the trusted comment, so a caller gets it only after both
 * signatures have held. The refusal tests change one part at a time, starting from a good file.
 */
#include "platform/minisign.h"

#include <gtest/gtest.h>

#include "fakes/minisign_keys.h"

namespace tavro::platform {
namespace {

using testing::MinisignKeys;

const MinisignKeys& keys() {
  // The pair is made once and shared, because the public key and the signatures must come from the
  // same pair to match.
  static const MinisignKeys pair;
  return pair;
}

MinisignPublicKey public_key() { return *parse_minisign_public_key(keys().public_key_file()); }

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text. When "\n" becomes "\r\n", starting again at the
  // same place would find the new "\n" and never end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(Base64, EncodesWhatItDecodes) {
  // Lengths 0 to 4 cover each kind of padding: one byte left over takes two equals signs, two
  // bytes take one, and three take none.
  for (const std::string& bytes :
       {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("\x00\xff\x10\x80", 4)}) {
    EXPECT_EQ(decode_base64(encode_base64(bytes)), bytes);
  }
  EXPECT_EQ(encode_base64("foob"), "Zm9vYg==");
  // Decoding is strict: wrong or missing padding, a space, the URL alphabet's "-", padding in the
  // middle and a trailing line break are each refused.
  for (const char* bad : {"Zm9vYg=", "Zm9vYg", "Zm9v Yg==", "Zm9v-g==", "Zm=vYg==", "Zm9vYg==\n"}) {
    EXPECT_FALSE(decode_base64(bad).has_value()) << bad;
  }
}

TEST(Minisign, ReadsTheKeyFileAndTheSignatureOfTheProgram) {
  const auto key = parse_minisign_public_key(keys().public_key_file());
  ASSERT_TRUE(key);
  const auto comment = verify_minisign(*key, keys().sign("data", "timestamp:1\tversion:1.0.0"), "data");
  ASSERT_TRUE(comment);
  EXPECT_EQ(*comment, "timestamp:1\tversion:1.0.0");
  // Line breaks written the Windows way read the same.
  const auto crlf = replace_all(keys().sign("data", "t"), "\n", "\r\n");
  EXPECT_TRUE(verify_minisign(*key, crlf, "data"));
  EXPECT_TRUE(parse_minisign_public_key(replace_all(keys().public_key_file(), "\n", "\r\n")));
}

TEST(Minisign, RefusesKeyFilesThatAreNotOne) {
  const std::string file = keys().public_key_file();
  // Takes the text between the first and the last line break, which is the key line without its
  // ending.
  const std::string key_line = file.substr(file.find('\n') + 1, file.rfind('\n') - file.find('\n') - 1);
  // Dropping four Base64 characters removes three bytes, so that key is too short. The "ED" key
  // has the full 42 bytes, so only its algorithm mark is wrong.
  const std::string cases[] = {
      "",
      key_line,                          // the bare key without its comment line
      "comment: x\n" + key_line + "\n",  // not an untrusted comment
      file + "extra\n",
      "untrusted comment: x\n" + key_line.substr(4) + "\n",                                       // too short
      "untrusted comment: x\n" + encode_base64(std::string("ED") + std::string(40, 'k')) + "\n",  // not "Ed"
  };
  for (const auto& text : cases) {
    auto key = parse_minisign_public_key(text);
    ASSERT_FALSE(key) << text;
    EXPECT_EQ(key.error(), SignatureFailure::KeyText) << text;
  }
}

TEST(Minisign, TellsWhySignaturesAreRefused) {
  const std::string good = keys().sign("data", "timestamp:1");
  const auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text that ends in a line break counts as a line, so the four lines of a signature file
    // give exactly four entries.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  };
  const auto lines = lines_of(good);
  ASSERT_EQ(lines.size(), 4u);
  // The decoded line holds a 2-byte algorithm mark, an 8-byte key id and a 64-byte signature.
  // Index 1 is therefore in the mark, 2 in the key id and 20 in the signature itself.
  auto signature_bytes = *decode_base64(lines[1]);
  auto with_line = [&](std::size_t index, const std::string& line) {
    auto copy = lines;
    copy[index] = line;
    return copy[0] + "\n" + copy[1] + "\n" + copy[2] + "\n" + copy[3] + "\n";
  };
  std::string unknown_algorithm = signature_bytes;
  unknown_algorithm[1] = 'X';
  std::string other_key_id = signature_bytes;
  other_key_id[2] = static_cast<char>(other_key_id[2] ^ 0x01);
  std::string broken_signature = signature_bytes;
  broken_signature[20] = static_cast<char>(broken_signature[20] ^ 0x01);

  struct Case {
    std::string file;
    std::string data;
    SignatureFailure failure;
  };
  // The expected reasons also fix the order of the checks. A changed key id is reported as
  // OtherKey before any signature is tried, and a broken data signature as DataSignature although
  // the global signature over it no longer holds either. A changed trusted comment leaves the data
  // signature intact, so only the global one fails.
  const Case cases[] = {
      {good, "datA", SignatureFailure::DataSignature},
      {good.substr(0, good.size() - 1) + "\nextra\n", "data", SignatureFailure::SignatureText},
      {with_line(0, "comment: x"), "data", SignatureFailure::SignatureText},
      {with_line(2, "comment: timestamp:1"), "data", SignatureFailure::SignatureText},
      {with_line(1, "!!!!"), "data", SignatureFailure::SignatureText},
      {with_line(3, encode_base64("short")), "data", SignatureFailure::SignatureText},
      {with_line(1, encode_base64(unknown_algorithm)), "data", SignatureFailure::SignatureText},
      {with_line(1, encode_base64(other_key_id)), "data", SignatureFailure::OtherKey},
      {with_line(1, encode_base64(broken_signature)), "data", SignatureFailure::DataSignature},
      {with_line(2, "trusted comment: timestamp:2"), "data", SignatureFailure::GlobalSignature},
      {MinisignKeys().sign("data", "timestamp:1"), "data", SignatureFailure::OtherKey},
  };
  for (const auto& c : cases) {
    auto verified = verify_minisign(public_key(), c.file, c.data);
    ASSERT_FALSE(verified) << c.file;
    EXPECT_EQ(verified.error(), c.failure) << c.file;
  }
}

}  // namespace
}  // namespace tavro::platform
