#include "core/payload_fields.h"

#include "core/local_error.h"
#include "core/unicode.h"

namespace tavro {

Result<std::string> required_payload_str(const Json& payload, std::string_view field) {
  if (payload.is_object()) {
    const auto it = payload.find(field);
    if (it != payload.end() && it->is_string()) {
      const auto& text = it->get_ref<const std::string&>();
      if (!unicode::is_blank(text)) return text;
    }
  }
  return fail(local_error("invalid_input", std::string(field) + " is required"));
}

}  // namespace tavro
