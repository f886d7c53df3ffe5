#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked GNOME keyring,
# so tests use a real Secret Service and never the user's own.
set -euo pipefail
if [ "${TAVRO_IN_TEST_SESSION:-}" = 1 ]; then
  exec "$@"
fi
export TAVRO_IN_TEST_SESSION=1
exec dbus-run-session -- bash -c '
  keyring_home=$(mktemp -d)
  export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
  mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  eval "$(printf "" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL
  "$@"; status=$?
  rm -rf "$keyring_home"
  exit $status
' bash "$@"
