#include "agents/kimi/kimi_detection.h"

#include "agents/kimi/kimi_tables.h"
#include "core/unicode.h"
#include "engine/config_read.h"

namespace tavro::agents::kimi {
namespace {

std::optional<std::string> string_at(const toml_edit::Document& document, const toml_edit::Path& path) {
  const auto item = document.find(path);
  if (!item) return std::nullopt;
  const auto text = item->as_string();
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

Result<RouteReading> read_kimi_route(const std::filesystem::path& config, std::string_view gateway_origin) {
  TAVRO_ASSIGN(const std::optional<std::string> bytes, read_config_file(config));
  RouteReading reading;
  if (!bytes || !unicode::is_valid_utf8(*bytes)) return reading;
  auto document = toml_edit::Document::parse(*bytes);
  if (!document) return reading;

  reading.model = string_at(*document, {"default_model"});
  const auto base_url = string_at(*document, {"providers", std::string(kKimiProvider), "base_url"});
  const auto api_key = string_at(*document, {"providers", std::string(kKimiProvider), "api_key"});
  reading.route = base_url == std::string(gateway_origin) + "/v1" && api_key && !unicode::is_blank(*api_key) &&
                  reading.model && kimi_model_provider(*document, *reading.model) == kKimiProvider;
  return reading;
}

}  // namespace tavro::agents::kimi
