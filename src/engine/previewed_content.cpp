#include "engine/previewed_content.h"

#include "core/local_error.h"
#include "engine/file_hash.h"

namespace tavro::engine {

Result<bool> holds_previewed_content(const FileChange& change) {
  if (change.before_stamp && change.before_hash) {
    auto stamp = platform::entry_stamp(change.path);
    if (!stamp) return fail(with_io_error_context("read_failed", stamp.error()));
    if (*stamp == change.before_stamp) return true;
  }
  TAVRO_ASSIGN(const OptionalHash current, hash_regular_file(change.path));
  return current == change.before_hash;
}

}  // namespace tavro::engine
