// Semantic versions (SemVer 2.0.0 text): parsing, ordering and the canonical text.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // identifiers; empty when there is none
  std::vector<std::string> build;        // identifiers; empty when there is none

  std::string to_string() const;
};

// Exactly major.minor.patch without leading zeros, an optional "-" pre-release and
// an optional "+" build part; no "v" prefix, no fourth component.
std::optional<SemVer> parse_semver(std::string_view text);

// Major, minor, patch, then pre-release (none ranks above any), identifiers one by
// one (numeric by value and below alphanumeric, alphanumeric in ASCII order, a
// shorter list below a longer one it begins); then the build metadata the same way.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);
// The same order without the build metadata (precedence as SemVer defines it).
std::strong_ordering compare_semver_precedence(const SemVer& a, const SemVer& b);

}  // namespace tavro
