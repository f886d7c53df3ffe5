#include "agents/json_config.h"

#include "engine/config_read.h"

namespace tavro::agents {

Result<std::optional<Json>> read_json_config(const std::filesystem::path& path) {
  TAVRO_ASSIGN(const std::optional<std::string> text, read_config_file(path));
  if (!text) return std::optional<Json>();
  auto parsed = parse_json(*text, {.keep_number_text = true});
  if (!parsed) return std::optional<Json>();
  return std::optional<Json>(std::move(*parsed));
}

}  // namespace tavro::agents
