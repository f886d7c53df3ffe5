#!/usr/bin/env bash
# Checks the layering of the native sources and prints every breach:
#   - includes point downwards only: shell -> agents -> engine -> formats ->
#     core/platform, and shell -> gateway -> core/platform (config sits beside
#     core, for the shell);
#   - only src/platform/ talks to the operating system (system headers, the
#     process environment, file-system walks and removals) and only it may hold
#     conditional compilation.
# Exits 1 when anything breaches them.
set -uo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src" || exit 2

# The layers each layer may include, itself among them.
declare -A allowed=(
  [core]="core"
  [platform]="core platform"
  [formats]="core platform formats"
  [engine]="core platform formats engine"
  [agents]="core platform formats engine agents"
  [gateway]="core platform gateway"
  [shell]="core platform formats engine agents gateway config shell"
)

breaches=0
breach() {
  echo "$1"
  breaches=$((breaches + 1))
}

for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    included=$(sed -E 's/.*#include "([^"/]+)\/.*/\1/' <<<"$line")
    [[ " ${allowed[$layer]} " == *" $included "* ]] && continue
    # Generated and build headers have no layer folder of their own.
    [[ "$line" =~ \#include\ \"[^/\"]+\" ]] && continue
    breach "upward include: $line"
  done < <(grep -rHE '^#include "[^"]+/' "$layer" --include='*.h' --include='*.cpp' | sed 's/:[[:space:]]*/:/')
done

# Build settings are the shell's and the configuration's to read.
while IFS= read -r line; do
  breach "build setting read below the shell: $line"
done < <(grep -rHn '#include "build_settings.h"' . --include='*.h' --include='*.cpp' | grep -vE '^\./(shell|config)/')

# Nothing but the platform layer talks to the operating system.
system_calls='#include <(unistd|fcntl|dirent|pwd|spawn|signal|poll|termios)\.h>|#include <sys/|#include <fstream>|std::getenv|\bgetenv\(|std::filesystem::(remove|remove_all|directory_iterator|recursive_directory_iterator|temp_directory_path|create_directory|create_directories|exists|is_regular_file|is_directory|is_symlink|status|symlink_status|canonical|weakly_canonical|rename|copy|copy_file|file_size|last_write_time|permissions|read_symlink|current_path|space)\b'
while IFS= read -r line; do
  breach "system call outside src/platform/: $line"
done < <(grep -rHnE "$system_calls" . --include='*.h' --include='*.cpp' | grep -v '^\./platform/')

while IFS= read -r line; do
  breach "conditional compilation outside src/platform/: $line"
done < <(grep -rHnE '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)\b' . --include='*.h' --include='*.cpp' | grep -v '^\./platform/')

if [ "$breaches" -gt 0 ]; then
  echo "$breaches layering breaches"
  exit 1
fi
echo "layers: no breach"
