/*
 * Decodes the key and the signature file, verifies the package bytes against them, and only then
 * compares the version in the trusted comment with the announced one. Every failure is of the
 * Signature kind, whichever step it comes from.
 */
#include "shell/update_signature.h"

#include "core/semver.h"
#include "platform/minisign.h"

namespace tavro::shell {
namespace {

constexpr std::string_view kVersionField = "version:";

// Strips every leading "v", so "vv1.2.0" becomes "1.2.0"; a capital "V" stays.
std::string_view without_leading_v(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<std::string> signed_version(std::string_view trusted_comment) {
  for (;;) {
    const std::size_t tab = trusted_comment.find('\t');
    // For "file:a", a tab and "version:1.4.0", the first round skips "file:a" and the second
    // returns "1.4.0". Without a tab, npos makes substr take all the rest. A bare "version:"
    // yields an empty text, which still counts as a named version.
    const std::string_view field = trusted_comment.substr(0, tab);
    if (field.starts_with(kVersionField)) return std::string(field.substr(kVersionField.size()));
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

bool is_same_release_version(std::string_view signed_text, std::string_view announced) {
  const auto a = parse_semver(without_leading_v(signed_text));
  const auto b = parse_semver(without_leading_v(announced));
  // "v1.4.0" and "1.4.0" are equal here. The fallback below compares the texts unstripped, so
  // "vnightly" and "nightly" differ.
  if (a && b) return compare_semver(*a, *b) == 0;
  return signed_text == announced;
}

Result<void, UpdaterFailure> verify_update_package(const PackageSignature& expected, std::string_view package) {
  using platform::SignatureFailure;
  const auto key_file = platform::decode_base64(expected.public_key);
  if (!key_file) return fail(UpdaterFailure::signature("the public key is not base64"));
  const auto key = platform::parse_minisign_public_key(*key_file);
  if (!key) return fail(UpdaterFailure::signature(std::string(platform::signature_failure_text(key.error()))));
  const auto signature_file = platform::decode_base64(expected.signature);
  if (!signature_file) return fail(UpdaterFailure::signature("the signature is not base64"));

  // The comment is read only after its own signature held.
  const auto comment = platform::verify_minisign(*key, *signature_file, package);
  if (!comment) return fail(UpdaterFailure::signature(std::string(platform::signature_failure_text(comment.error()))));
  const auto version = signed_version(*comment);
  // The setting excuses only a missing version field. A version that is named has to match even
  // when none is required.
  if (!version) {
    if (expected.require_signed_version) return fail(UpdaterFailure::signature("the signature names no version"));
    return {};
  }
  if (!is_same_release_version(*version, expected.version)) {
    return fail(UpdaterFailure::signature("the signature names another version"));
  }
  return {};
}

}  // namespace tavro::shell
