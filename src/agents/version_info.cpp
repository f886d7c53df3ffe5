/*
 * Turns loose text into a plain version or nothing, and builds and serialises the record that
 * carries it. parse_version_output only locates a banner line and leaves the verdict to
 * normalize_version, so both entry points accept the same versions. The two factories keep the
 * fields consistent: a version comes with status "ok", and a missing one has no source or kind.
 */
#include "agents/version_info.h"

#include <algorithm>

#include <re2/re2.h>

#include "core/unicode.h"

namespace tavro::agents {
namespace {

constexpr std::size_t kMaxVersionBytes = 128;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Compiled once, on first use, behind the thread-safe initialisation of function
// statics; shared read-only afterwards.
const RE2& version_pattern() {
  static const RE2 pattern(R"(^[vV]?([0-9]+(?:\.[0-9]+){1,3}(?:-[0-9A-Za-z.-]+)?(?:\+[0-9A-Za-z.-]+)?)$)");
  return pattern;
}

const RE2& terminal_escape_pattern() {
  static const RE2 pattern(R"(\x1b\[[0-?]*[ -/]*[@-~])");
  return pattern;
}

const RE2& banner_pattern() {
  // The group here still includes a leading "v"; normalize_version strips it afterwards.
  static const RE2 pattern(
      R"((?i)^(?:(?:codex(?:-cli)?|claude(?:\s+code)?|kimi(?:[-\s]code)?|dsh|deepseek[-\s]harness)(?:,?\s+version)?\s*[:=]?\s+|version\s*[:=]?\s+)?([vV]?[0-9]+(?:\.[0-9]+){1,3}(?:-[0-9A-Za-z.-]+)?(?:\+[0-9A-Za-z.-]+)?)(?:\s+\((?:claude code|codex|kimi code|deepseek harness)\))?$)");
  return pattern;
}

// Trimmed, every byte-order mark at the start removed, trimmed again.
std::string_view clean_line(std::string_view text) {
  text = unicode::trim(text);
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // The second trim removes blanks that stood between a byte-order mark and the text.
  return unicode::trim(text);
}

std::optional<std::string> optional_text(std::string_view text) { return std::string(text); }

}  // namespace

VersionInfo VersionInfo::found(std::string_view target, std::string version, std::string_view source,
                               std::string_view kind) {
  return VersionInfo{std::move(version), optional_text(source), optional_text(kind), std::string(target), "ok"};
}

VersionInfo VersionInfo::missing(std::string_view target, std::string_view status) {
  return VersionInfo{std::nullopt, std::nullopt, std::nullopt, std::string(target), std::string(status)};
}

void serialize_version_info(const VersionInfo& info, Json& object) {
  const auto or_null = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
  object["version"] = or_null(info.version);
  object["versionSource"] = or_null(info.source);
  object["versionKind"] = or_null(info.kind);
  object["versionTarget"] = info.target;
  object["versionStatus"] = info.status;
}

std::optional<std::string> normalize_version(std::string_view text) {
  text = clean_line(text);
  // The length is measured after cleaning, so surrounding blanks do not count.
  if (text.size() > kMaxVersionBytes) return std::nullopt;
  std::string version;
  if (!RE2::FullMatch(text, version_pattern(), &version)) return std::nullopt;
  // Rejects placeholders such as "0.0.0". The suffix is searched too, so "0.0.0-beta1" passes
  // because of its 1.
  if (std::none_of(version.begin(), version.end(), [](char c) { return c >= '1' && c <= '9'; })) return std::nullopt;
  return version;
}

std::optional<std::string> parse_version_output(std::string_view text) {
  std::string plain(text);
  RE2::GlobalReplace(&plain, terminal_escape_pattern(), "");
  std::string_view rest = plain;
  for (;;) {
    const std::size_t end = rest.find('\n');
    // On the last line `end` is npos and substr takes all the rest, so output without a final
    // newline is still examined.
    const std::string_view line = clean_line(rest.substr(0, end));
    std::string banner_version;
    if (RE2::FullMatch(line, banner_pattern(), &banner_version)) {
      // A banner whose version is refused, such as "v0.0.0", does not stop the search of later
      // lines.
      if (auto version = normalize_version(banner_version)) return version;
    }
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace tavro::agents
