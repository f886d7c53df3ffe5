#include "platform/process_count.h"

#include "core/unicode.h"
#include "platform/linux/proc_listing.h"

namespace tavro::platform {

std::optional<std::uint32_t> count_processes_named(std::span<const std::string_view> names) {
  const auto ids = linux_proc::list_process_ids();
  if (!ids) return std::nullopt;
  std::uint32_t count = 0;
  for (const pid_t pid : *ids) {
    // A process that ends while the list is read is simply not counted.
    const auto name = linux_proc::command_name_of(pid);
    if (!name) continue;
    for (const std::string_view wanted : names) {
      if (unicode::ascii_iequals(*name, wanted)) {
        ++count;
        break;
      }
    }
  }
  return count;
}

}  // namespace tavro::platform
