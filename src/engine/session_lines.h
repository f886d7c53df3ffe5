// Deciding what one line of a Codex session file is. Most lines are only
// validated: simdjson checks them fast; a line it refuses (it refuses some valid
// JSON, such as integers beyond 64 bits) is parsed again with nlohmann, whose
// answer decides. A line that may record a session's provider is always decided
// and rewritten with nlohmann.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

namespace tavro::engine {

// The padding simdjson may read past a line's end; the caller's buffer holds it.
inline constexpr std::size_t kSessionLinePadding = simdjson::SIMDJSON_PADDING;

struct SessionLine {
  enum class Kind {
    Blank,      // empty or ASCII white space only
    Invalid,    // not JSON
    Other,      // JSON, but not a provider record to migrate
    Candidate,  // a session_meta record of a provider other than "openai"
  };
  Kind kind = Kind::Other;
  std::string replacement;                // Candidate: the record as compact JSON with provider "openai"
  std::optional<std::string> session_id;  // Candidate: payload.id when it is a string
};

// One per thread: the parser keeps its buffers from line to line.
class SessionLineReader {
 public:
  SessionLineReader();
  // `body` is the line without its ending; kSessionLinePadding readable bytes
  // must follow it in memory.
  SessionLine read(std::string_view body);

 private:
  simdjson::dom::parser parser_;
  bool fast_path_ = true;
};

}  // namespace tavro::engine
