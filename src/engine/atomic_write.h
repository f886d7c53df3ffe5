// Replacing a file never happens in place: the new bytes go whole into a fresh
// temporary file in the target's directory, which is flushed to the disk and then
// renamed over the target. A reader sees the old file or the new one, never a part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/result.h"
#include "platform/files.h"

namespace tavro {

// A replaced file keeps its permissions; a new one is readable by its owner only.
// The temporary file is owner-only whatever the target's mode until it is
// complete: a copy that a crash leaves behind must not show a new key, or a whole
// session transcript, to others. The final mode is set just before the rename.
inline constexpr std::uint32_t kNewFilePermissions = 0600;
inline constexpr std::uint32_t kTemporaryFilePermissions = 0600;

// What the written file's permissions are.
enum class TargetPermissions {
  KeepTarget,  // those of the regular file it replaces, else kNewFilePermissions
  OwnerOnly,   // 0600 whatever the old file had: it holds a credential
};
// Missing parent directories are created private as well: they hold credentials.
inline constexpr std::uint32_t kNewDirectoryPermissions = 0700;

// Fills the temporary file; its error is the write's answer (the temporary file
// is removed). Used where the new content is streamed rather than held whole.
using AtomicContentWriter = std::function<Status(platform::File& temporary)>;

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         TargetPermissions permissions = TargetPermissions::KeepTarget);
// `before_replace` runs after the temporary file is flushed and just before it is
// renamed over the target; its error is the write's answer (the temporary file
// is removed and the target stays as it was).
Status write_file_atomic_with(const std::filesystem::path& target, const AtomicContentWriter& write_content,
                              const std::function<Status()>& before_replace = {},
                              TargetPermissions permissions = TargetPermissions::KeepTarget);
// The same, answering the stamp of the written file as it stands once it has
// replaced the target: a target that still carries it is that very file,
// untouched since (see platform::FileStamp for what a stamp proves).
Result<platform::FileStamp> write_file_atomic_stamped(const std::filesystem::path& target,
                                                      const AtomicContentWriter& write_content,
                                                      const std::function<Status()>& before_replace,
                                                      TargetPermissions permissions);

// The temporary file's name: ".tavro-", a new UUID version 4 and ".tmp".
std::string temporary_file_name();
// True for a name of that form (the UUID in its canonical lower-case text).
bool is_temporary_file_name(std::string_view name);

}  // namespace tavro
