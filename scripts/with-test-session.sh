#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked GNOME keyring,
# so tests use a real Secret Service and never the user's own.
set -euo pipefail
if [ "${TAVRO_IN_TEST_SESSION:-}" = 1 ]; then
  exec "$@"
fi
export TAVRO_IN_TEST_SESSION=1
exec dbus-run-session -- bash -c '
  set -uo pipefail
  keyring_home=$(mktemp -d)
  trap "rm -rf \"$keyring_home\"" EXIT
  export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
  mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  # The daemon creates the login keyring with the password on its standard input
  # and unlocks it; an empty password makes it ask a prompter instead, and the
  # default collection never comes.
  eval "$(printf "tavro-test-keyring" | gnome-keyring-daemon --daemonize --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  # The daemon answers before it owns its bus name; a client asking sooner would
  # have the bus start a second daemon, which has no password and so no keyring.
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
    sleep 0.05
  done
  # Tests rely on an unlocked default collection: say so now rather than in every test.
  if ! printf probe | secret-tool store --label="Tavro test probe" tavro-test-probe 1 ||
     ! secret-tool clear tavro-test-probe 1; then
    echo "with-test-session: the test keyring has no unlocked default collection" >&2
    exit 1
  fi
  "$@"
' bash "$@"
