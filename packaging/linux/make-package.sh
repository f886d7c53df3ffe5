#!/bin/sh
# Makes the Linux release package of a built program:
#
#   make-package.sh EXECUTABLE VERSION IDENTIFIER ICON OUTPUT_FOLDER
#
# writes OUTPUT_FOLDER/tavro-connect-VERSION-linux-x86_64.tar.gz, one folder of
# that name holding the program (its symbols stripped), install.sh, the desktop
# entry IDENTIFIER.desktop and the 512 x 512 icon IDENTIFIER.png. The archive is
# plain ustar with files and folders only, owned by 0:0 and dated at the program's
# own time, so the same program always gives the same package.
set -eu

[ $# -eq 5 ] || { echo "usage: make-package.sh EXECUTABLE VERSION IDENTIFIER ICON OUTPUT_FOLDER" >&2; exit 2; }
executable=$1 version=$2 identifier=$3 icon=$4 output=$5
here=$(cd "$(dirname "$0")" && pwd)

# Both name files and are written into scripts: only the characters of versions
# and reversed domain names.
case $version in *[!0-9A-Za-z.+-]* | '' | .*) echo "make-package.sh: unusable version '$version'" >&2; exit 2 ;; esac
case $identifier in *[!0-9A-Za-z.-]* | '' | .*) echo "make-package.sh: unusable identifier '$identifier'" >&2; exit 2 ;; esac
# The data folder is named after the identifier, beside the installation.
[ "$identifier" != tavro-connect ] || { echo "make-package.sh: the identifier would name the installation" >&2; exit 2; }

reported=$("$executable" --version)
[ "$reported" = "$version" ] || { echo "make-package.sh: $executable reports $reported, not $version" >&2; exit 1; }

name=tavro-connect-$version-linux-x86_64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder=$work/$name
mkdir "$folder"
strip --strip-unneeded -o "$folder/tavro-connect" "$executable"
sed -e "s/@VERSION@/$version/g" -e "s/@IDENTIFIER@/$identifier/g" "$here/install.sh" >"$folder/install.sh"
sed -e "s/@IDENTIFIER@/$identifier/g" "$here/tavro-connect.desktop" >"$folder/$identifier.desktop"
cp "$icon" "$folder/$identifier.png"
chmod 0755 "$folder" "$folder/tavro-connect" "$folder/install.sh"
chmod 0644 "$folder/$identifier.desktop" "$folder/$identifier.png"

mkdir -p "$output"
stamp=$(stat -c %Y "$executable")
tar --format=ustar --owner=0 --group=0 --numeric-owner --mtime="@$stamp" --sort=name \
  -C "$work" -cf "$work/package.tar" "$name"
gzip -n -6 "$work/package.tar"
cp "$work/package.tar.gz" "$output/.$name.tar.gz.new"
mv -f "$output/.$name.tar.gz.new" "$output/$name.tar.gz"
