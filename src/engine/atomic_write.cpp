#include "engine/atomic_write.h"

#include "core/ids.h"
#include "core/local_error.h"

namespace tavro {
namespace {

std::string write_failed(const IoError& error) { return with_io_error_context("write_failed", error); }

// The permissions the new file takes: those of the regular file it replaces, else private.
std::uint32_t permissions_for(const std::filesystem::path& target) {
  auto existing = platform::entry_metadata(target);
  if (existing && existing->has_value() && (*existing)->kind == platform::EntryKind::Regular) {
    return (*existing)->permissions;
  }
  return kNewFilePermissions;
}

// Writes, flushes and renames the open temporary file over the target.
Status fill_and_replace(platform::File& file, const std::filesystem::path& temporary,
                        const std::filesystem::path& target, const AtomicContentWriter& write_content,
                        const std::function<Status()>& before_replace) {
  TAVRO_TRY(write_content(file));
  if (auto synced = file.sync(); !synced) return fail(write_failed(synced.error()));
  if (before_replace) TAVRO_TRY(before_replace());
  if (auto renamed = platform::rename_replacing(temporary, target); !renamed) {
    return fail(write_failed(renamed.error()));
  }
  return {};
}

}  // namespace

std::string temporary_file_name() { return ".tavro-" + new_uuid_v4() + ".tmp"; }

Status write_file_atomic_with(const std::filesystem::path& target, const AtomicContentWriter& write_content,
                              const std::function<Status()>& before_replace) {
  const std::filesystem::path parent = target.parent_path();
  if (parent.empty() || !target.has_filename()) {
    return fail(local_error("unsafe_path", "Missing parent directory"));
  }
  if (auto made = platform::create_directories(parent, kNewDirectoryPermissions); !made) {
    return fail(write_failed(made.error()));
  }

  const std::filesystem::path temporary = parent / temporary_file_name();
  auto file = platform::create_new_file(temporary, permissions_for(target));
  if (!file) return fail(write_failed(file.error()));
  Status replaced = fill_and_replace(*file, temporary, target, write_content, before_replace);
  auto closed = file->close();
  if (!replaced) {
    (void)platform::remove_file(temporary);  // its own failure changes nothing of the answer
    return replaced;
  }
  if (!closed) return fail(write_failed(closed.error()));
  // The rename is durable only once the directory's entries are on the disk.
  if (auto synced = platform::sync_directory(parent); !synced) return fail(write_failed(synced.error()));
  return {};
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
  return write_file_atomic_with(target, [bytes](platform::File& file) -> Status {
    if (auto written = file.write_all(bytes); !written) return fail(write_failed(written.error()));
    return {};
  });
}

}  // namespace tavro
