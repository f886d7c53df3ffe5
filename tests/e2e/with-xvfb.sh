#!/usr/bin/env bash
# Runs a command on a private X server; Xvfb picks a free display itself
# (-displayfd), so tests can run side by side.
set -euo pipefail
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null; rm -rf "$fifo_dir"' EXIT
read -r display <"$fifo_dir/display"
export DISPLAY=":$display"
"$@"
