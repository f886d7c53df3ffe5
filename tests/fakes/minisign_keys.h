// A throw-away minisign key pair, made at test time with the minisign program,
// and signatures made with it. No secret key is ever kept in the repository.
#pragma once

#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace tavro::testing {

class MinisignKeys {
 public:
  MinisignKeys();  // a fresh pair; throws when minisign cannot make one

  // The public-key file's text, and its base64 (the form of the update-key setting).
  std::string public_key_file() const;
  std::string public_key_setting() const;

  // The signature file of `data`, prehashed unless `legacy`, with this trusted comment.
  std::string sign(std::string_view data, const std::string& trusted_comment, bool legacy = false) const;
  // Its base64 (the form of a release document's signature).
  std::string sign_base64(std::string_view data, const std::string& trusted_comment, bool legacy = false) const;

 private:
  TempDir dir_;
};

}  // namespace tavro::testing
