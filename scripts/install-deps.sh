#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, and nothing else.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  cmake g++ clang pkg-config make ninja-build git ca-certificates openssl
  libgtest-dev googletest libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libsimdjson-dev libcurl4-openssl-dev nlohmann-json3-dev
  libtomlplusplus-dev libyaml-dev libre2-dev libssl-dev libsodium-dev libbrotli-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev
  xvfb xauth x11-utils xdotool webkit2gtk-driver chromium minisign
  gnome-keyring dbus dbus-x11 libsecret-tools
  brotli
)
# Node may come from another source (with npm bundled); only ask Debian for it when absent.
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Vite 8 needs npm 11; Debian's Node 20 brings npm 9 or 10.
npm_major=$(npm --version | cut -d. -f1)
if [ "$npm_major" -lt 11 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" npm install -g npm@11
fi
