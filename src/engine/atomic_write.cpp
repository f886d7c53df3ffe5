#include "engine/atomic_write.h"

#include "core/ids.h"
#include "core/local_error.h"

namespace tavro {
namespace {

constexpr std::string_view kPrefix = ".tavro-";
constexpr std::string_view kSuffix = ".tmp";

std::string write_failed(const IoError& error) { return with_io_error_context("write_failed", error); }

// The permissions the new file takes: those of the regular file it replaces, else private.
std::uint32_t permissions_for(const std::filesystem::path& target, TargetPermissions permissions) {
  if (permissions == TargetPermissions::OwnerOnly) return kNewFilePermissions;
  auto existing = platform::entry_metadata(target);
  if (existing && existing->has_value() && (*existing)->kind == platform::EntryKind::Regular) {
    return (*existing)->permissions;
  }
  return kNewFilePermissions;
}

// Writes, flushes and renames the open temporary file over the target; answers
// the file's stamp as it then stands.
Result<platform::FileStamp> fill_and_replace(platform::File& file, const std::filesystem::path& temporary,
                                             const std::filesystem::path& target,
                                             const AtomicContentWriter& write_content,
                                             const std::function<Status()>& before_replace,
                                             std::uint32_t final_permissions) {
  TAVRO_TRY(write_content(file));
  if (auto synced = file.sync(); !synced) return fail(write_failed(synced.error()));
  if (before_replace) TAVRO_TRY(before_replace());
  if (auto renamed = platform::rename_replacing(temporary, target); !renamed) {
    return fail(write_failed(renamed.error()));
  }
  // Only the final file gets a wider mode (through the open descriptor, so it
  // is this very file); cut off before this, it stays the owner's alone.
  if (final_permissions != kTemporaryFilePermissions) {
    if (auto set = file.set_permissions(final_permissions); !set) return fail(write_failed(set.error()));
  }
  auto stamp = file.stamp();
  if (!stamp) return fail(write_failed(stamp.error()));
  return *stamp;
}

}  // namespace

std::string temporary_file_name() { return std::string(kPrefix) + new_uuid_v4() + std::string(kSuffix); }

bool is_temporary_file_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view id = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  return is_canonical_uuid(id);
}

Status write_file_atomic_with(const std::filesystem::path& target, const AtomicContentWriter& write_content,
                              const std::function<Status()>& before_replace, TargetPermissions permissions) {
  TAVRO_TRY(write_file_atomic_stamped(target, write_content, before_replace, permissions));
  return {};
}

Result<platform::FileStamp> write_file_atomic_stamped(const std::filesystem::path& target,
                                                      const AtomicContentWriter& write_content,
                                                      const std::function<Status()>& before_replace,
                                                      TargetPermissions permissions) {
  const std::filesystem::path parent = target.parent_path();
  if (parent.empty() || !target.has_filename()) {
    return fail(local_error("unsafe_path", "Missing parent directory"));
  }
  if (auto made = platform::create_directories(parent, kNewDirectoryPermissions); !made) {
    return fail(write_failed(made.error()));
  }

  const std::filesystem::path temporary = parent / temporary_file_name();
  const std::uint32_t final_permissions = permissions_for(target, permissions);
  auto file = platform::create_new_file(temporary, kTemporaryFilePermissions);
  if (!file) return fail(write_failed(file.error()));
  auto replaced = fill_and_replace(*file, temporary, target, write_content, before_replace, final_permissions);
  auto closed = file->close();
  if (!replaced) {
    (void)platform::remove_file(temporary);  // its own failure changes nothing of the answer
    return replaced.failure();
  }
  if (!closed) return fail(write_failed(closed.error()));
  // The rename is durable only once the directory's entries are on the disk.
  if (auto synced = platform::sync_directory(parent); !synced) return fail(write_failed(synced.error()));
  return *replaced;
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes, TargetPermissions permissions) {
  return write_file_atomic_with(
      target,
      [bytes](platform::File& file) -> Status {
        if (auto written = file.write_all(bytes); !written) return fail(write_failed(written.error()));
        return {};
      },
      {}, permissions);
}

}  // namespace tavro
