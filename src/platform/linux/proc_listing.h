// What /proc tells about the processes that run now.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tavro::platform::linux_proc {

// The ids of every process visible now; nothing when /proc cannot be read.
std::optional<std::vector<pid_t>> list_process_ids();

// The parent of a process (from /proc/<pid>/stat); nothing once it has gone.
std::optional<pid_t> parent_of(pid_t pid);

// The process's command name (/proc/<pid>/comm without its line feed: the first
// 15 bytes of the program's file name); nothing once it has gone.
std::optional<std::string> command_name_of(pid_t pid);

// Every process below `root` in the parent tree as it stands now (children,
// their children, ...), `root` itself not included.
std::vector<pid_t> descendants_of(pid_t root);

}  // namespace tavro::platform::linux_proc
