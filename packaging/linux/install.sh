#!/bin/sh
# Installs Tavro Connect @VERSION@ for the current user, from the folder this
# script lies in (the unpacked release package):
#
#   ./install.sh               installs, or updates an installed older version
#   ./install.sh --uninstall   removes the program, its command and its menu entry
#
# The program goes to ${XDG_DATA_HOME:-~/.local/share}/tavro-connect/versions/@VERSION@/,
# with a link `current` beside the versions naming the one in use; the command
# ~/.local/bin/tavro-connect, the menu entry and the icon all point through
# `current`. The program's data folder (${XDG_DATA_HOME:-~/.local/share}/@IDENTIFIER@:
# backups, the saved session) is never touched, not even by --uninstall.
set -eu

version='@VERSION@'
identifier='@IDENTIFIER@'
program=tavro-connect

fail() {
  echo "install.sh: $*" >&2
  exit 1
}

case ${HOME:-} in
  /*) ;;
  *) fail "HOME is not set to an absolute path" ;;
esac
# A relative XDG_DATA_HOME is ignored, as the program itself ignores it.
case ${XDG_DATA_HOME:-} in
  /*) data_home=$XDG_DATA_HOME ;;
  *) data_home=$HOME/.local/share ;;
esac
root=$data_home/tavro-connect
bin_dir=$HOME/.local/bin
command_link=$bin_dir/$program
entry=$data_home/applications/$identifier.desktop
icon_dir=$data_home/icons/hicolor/512x512/apps
icon=$icon_dir/$identifier.png

# Replaces `link` with a link to `target` in one rename.
point_link() {  # target link
  fresh=$(dirname "$2")/.$(basename "$2").new.$$
  rm -f "$fresh"
  ln -s "$1" "$fresh"
  mv -T -f "$fresh" "$2"
}

# The Exec value of the menu entry: the path in double quotes, with ", `, $ and \
# escaped by a backslash, every backslash then doubled (the entry's string escape)
# and % written %%.
exec_value() {  # path
  printf '"%s"' "$(printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')"
}

refresh_icon_cache() {
  # Only a theme folder that already has a cache needs it refreshed; without one
  # the icon is found by looking.
  if [ -f "$data_home/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
    gtk-update-icon-cache -q -t -f "$data_home/icons/hicolor" || true
  fi
}

uninstall() {
  if [ -L "$command_link" ] && [ "$(readlink "$command_link")" = "$root/current/$program" ]; then
    rm -f "$command_link"
  fi
  rm -f "$entry"
  if [ -L "$icon" ]; then rm -f "$icon"; fi
  refresh_icon_cache
  rm -rf "$root"
  echo "Tavro Connect was removed. Its data folder $data_home/$identifier was kept."
}

install() {
  here=$(cd "$(dirname "$0")" && pwd)
  [ -f "$here/$program" ] && [ -x "$here/$program" ] || fail "$here holds no $program program"
  reported=$("$here/$program" --version) || fail "$here/$program cannot run here"
  [ "$reported" = "$version" ] || fail "$here/$program reports version $reported, not $version"
  if [ -e "$command_link" ] && [ ! -L "$command_link" ]; then
    fail "$command_link exists and is not a link; move it away first"
  fi

  mkdir -p "$root/versions" "$bin_dir" "$data_home/applications" "$icon_dir"
  # The new version is copied whole beside the others before anything points at it.
  staged=$(mktemp -d "$root/versions/.incoming-XXXXXX")
  trap 'rm -rf "$staged"' EXIT
  mkdir "$staged/$version"
  for file in "$program" install.sh "$identifier.desktop" "$identifier.png"; do
    cp "$here/$file" "$staged/$version/$file"
  done
  chmod 0755 "$staged/$version" "$staged/$version/$program" "$staged/$version/install.sh"
  chmod 0644 "$staged/$version/$identifier.desktop" "$staged/$version/$identifier.png"
  if [ -e "$root/versions/$version" ]; then mv -T "$root/versions/$version" "$staged/replaced"; fi
  mv -T "$staged/$version" "$root/versions/$version"
  point_link "versions/$version" "$root/current"

  point_link "$root/current/$program" "$command_link"
  point_link "$root/current/$identifier.png" "$icon"
  exec=$(exec_value "$root/current/$program")
  while IFS= read -r line; do
    case $line in
      Exec=*) printf 'Exec=%s\n' "$exec" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done <"$root/versions/$version/$identifier.desktop" >"$entry.new.$$"
  chmod 0644 "$entry.new.$$"
  mv -f "$entry.new.$$" "$entry"
  refresh_icon_cache

  # Every other version goes: the one this replaced, and whatever an update left.
  for old in "$root/versions"/* "$root/versions"/.incoming-*; do
    [ -e "$old" ] || [ -L "$old" ] || continue
    [ "$old" = "$root/versions/$version" ] || [ "$old" = "$staged" ] || rm -rf "$old"
  done
  rm -f "$root/previous"

  echo "Tavro Connect $version is installed: find it in the application menu, or run $command_link."
  case ":${PATH:-}:" in
    *":$bin_dir:"*) ;;
    *) echo "($bin_dir is not on your PATH; the menu entry works without it.)" ;;
  esac
}

case ${1:-} in
  '') install ;;
  --uninstall) uninstall ;;
  *)
    echo "usage: install.sh [--uninstall]" >&2
    exit 2
    ;;
esac
