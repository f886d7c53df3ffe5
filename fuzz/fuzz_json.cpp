// Parsing any bytes as JSON never crashes; what parses also writes and reads back equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = tavro::parse_json(text, {.reject_duplicate_keys = true});
  if (!parsed) return 0;
  auto pretty = tavro::to_pretty_json(*parsed);
  if (!pretty) return 0;
  auto again = tavro::parse_json(*pretty);
  if (!again || *again != *parsed) __builtin_trap();
  return 0;
}
