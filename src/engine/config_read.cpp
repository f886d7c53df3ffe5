/*
 * Reads a configuration file whole into memory, within a size limit. The entry is examined by path
 * first, then opened and read with the same rules applied again, since it can change between the
 * two steps. A missing file is a success with no value, which callers can tell from an empty file.
 */
#include "engine/config_read.h"

#include <algorithm>

#include "core/local_error.h"
#include "platform/files.h"

namespace tavro {
namespace {

std::string not_a_regular_file() { return local_error("unsafe_path", "A configuration target must be a regular file"); }

}  // namespace

Result<std::optional<std::string>> read_config_file(const std::filesystem::path& path) {
  return read_regular_file_up_to(path, kMaxConfigBytes, local_error("invalid_config", "Config exceeds 4 MiB limit"));
}

Result<std::optional<std::string>> read_regular_file_up_to(const std::filesystem::path& path, std::size_t max_bytes,
                                                           const std::string& too_large) {
  auto entry = platform::entry_metadata(path);
  if (!entry) return fail(with_io_error_context("read_failed", entry.error()));
  if (!entry->has_value()) return std::optional<std::string>();
  if ((*entry)->kind != platform::EntryKind::Regular) return fail(not_a_regular_file());
  // Refuses a large file before opening it, which also bounds the reservation made below.
  if ((*entry)->size > max_bytes) return fail(too_large);

  auto file = platform::open_regular_file(path);
  if (!file) {
    // Checked again on the open file: what stands there now may have been swapped in.
    if (file.error().reason != platform::OpenFailure::Reason::Io) return fail(not_a_regular_file());
    return fail(with_io_error_context("read_failed", file.error().error));
  }
  // One byte more than the limit tells a file that grew since it was measured.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>((*entry)->size) + 1);
  char chunk[64 * 1024];
  while (bytes.size() <= max_bytes) {
    // Never asks for more than one byte past the limit. With a limit of 10 and 10 bytes read, one
    // more byte is requested: none means the file fits, one makes 11 and fails the check after the
    // loop.
    const std::size_t want = std::min(sizeof chunk, max_bytes + 1 - bytes.size());
    auto got = file->read(chunk, want);
    if (!got) return fail(with_io_error_context("read_failed", got.error()));
    if (*got == 0) break;
    bytes.append(chunk, *got);
  }
  if (bytes.size() > max_bytes) return fail(too_large);
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace tavro
