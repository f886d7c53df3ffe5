#include "agents/latest_version.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "agents/version_info.h"
#include "core/semver.h"

namespace tavro::agents {
namespace {

// The greatest strict semantic version among the listing's directory names.
std::optional<std::string> winget_listing_version(const Json& listing) {
  std::optional<SemVer> best;
  for (const auto& element : listing) {
    if (!element.is_object()) continue;
    auto type = element.find("type");
    auto name = element.find("name");
    if (type == element.end() || *type != "dir" || name == element.end() || !name->is_string()) continue;
    auto version = parse_semver(name->get_ref<const std::string&>());
    if (version && (!best || compare_semver(*version, *best) > 0)) best = std::move(version);
  }
  if (!best) return std::nullopt;
  return best->to_string();
}

// The dot-separated pieces that are an optional "+" and digits fitting 32 bits.
std::vector<std::uint32_t> version_parts(std::string_view text) {
  std::vector<std::uint32_t> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    std::uint32_t value = 0;
    const bool digits_only = !piece.empty() && piece.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits_only) {
      auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
      if (ec == std::errc() && ptr == piece.data() + piece.size()) parts.push_back(value);
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// True when `candidate` wins over `best`: the first differing part decides, a list
// that extends the other wins, and on equal lists the later package wins.
bool outranks(const std::vector<std::uint32_t>& candidate, const std::vector<std::uint32_t>& best) {
  for (std::size_t i = 0; i < candidate.size() && i < best.size(); ++i) {
    if (candidate[i] != best[i]) return candidate[i] > best[i];
  }
  return candidate.size() >= best.size();
}

std::optional<std::string> store_catalogue_version(const Json& availabilities) {
  std::optional<std::string> best;
  std::vector<std::uint32_t> best_parts;
  for (const auto& availability : availabilities) {
    if (!availability.is_object()) continue;
    const Json* packages = &availability;
    for (const char* key : {"Sku", "Properties", "Packages"}) {
      if (!packages->is_object() || !packages->contains(key)) {
        packages = nullptr;
        break;
      }
      packages = &packages->at(key);
    }
    if (packages == nullptr || !packages->is_array()) continue;
    for (const auto& package : *packages) {
      auto version = store_package_version("x64", package);
      if (!version) continue;
      auto parts = version_parts(*version);
      if (!best || outranks(parts, best_parts)) {
        best = std::move(version);
        best_parts = std::move(parts);
      }
    }
  }
  return best;
}

std::optional<std::string> npm_document_version(const Json& document) {
  if (!document.is_object()) return std::nullopt;
  auto version = document.find("version");
  if (version == document.end() || !version->is_string()) return std::nullopt;
  const std::string& text = version->get_ref<const std::string&>();
  return normalize_version(std::string_view(text).substr(0, text.find(',')));
}

const Json* store_availabilities(const Json& reply) {
  if (!reply.is_object()) return nullptr;
  auto product = reply.find("Product");
  if (product == reply.end() || !product->is_object()) return nullptr;
  auto availabilities = product->find("DisplaySkuAvailabilities");
  if (availabilities == product->end() || !availabilities->is_array()) return nullptr;
  return &*availabilities;
}

}  // namespace

std::optional<std::string> store_package_version(std::string_view architecture, const Json& package) {
  constexpr std::string_view kPrefix = "OpenAI.Codex_";
  if (!package.is_object()) return std::nullopt;
  auto name_it = package.find("PackageFullName");
  if (name_it == package.end() || !name_it->is_string()) return std::nullopt;
  const std::string& name = name_it->get_ref<const std::string&>();
  if (name.size() <= 12 || name.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  const std::string suffix = "_" + std::string(architecture) + "__2p2nqsd0c76g0";
  if (name.size() < kPrefix.size() + suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  return normalize_version(std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - suffix.size()));
}

std::optional<std::string> parse_latest_version(const Json& reply) {
  if (reply.is_array()) return winget_listing_version(reply);
  if (const Json* availabilities = store_availabilities(reply)) return store_catalogue_version(*availabilities);
  return npm_document_version(reply);
}

}  // namespace tavro::agents
