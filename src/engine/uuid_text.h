// Which texts name a UUID. Backup ids are written in the canonical lower-case
// form, but an id is accepted as a UUID in any of the standard text forms; it is
// still looked up by its exact text.
#pragma once

#include <string_view>

namespace tavro::engine {

// The simple form (32 hexadecimal digits), the hyphenated form (8-4-4-4-12), the
// hyphenated form in braces, or "urn:uuid:" followed by the hyphenated form;
// hexadecimal digits in either case.
bool parses_as_uuid(std::string_view text);

}  // namespace tavro::engine
