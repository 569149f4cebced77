#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the programs, the desktop entry
# and the icon are at the freedesktop places, and that the entry is valid.
set -eu
build=$1
prefix=$(mktemp -d /tmp/zelk-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in zelk zelkconv; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
entry=$prefix/share/applications/zelk.desktop
icon=$prefix/share/icons/hicolor/32x32/apps/zelk.png
[ -f "$entry" ] || fail "the desktop entry is not installed"
[ -f "$icon" ] || fail "the icon is not installed"
grep -qx 'Exec=zelk' "$entry" || fail "the desktop entry does not start zelk"
grep -qx 'Icon=zelk' "$entry" || fail "the desktop entry does not name the icon"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
size=$(/usr/bin/python3 -c 'import sys; from PIL import Image; print("%dx%d" % Image.open(sys.argv[1]).size)' "$icon")
[ "$size" = 32x32 ] || fail "the icon is $size, not 32x32"
"$prefix/bin/zelk" --version | grep -q '^zelk 3.01$' || fail "the installed zelk does not run"
echo "zelk, zelkconv, the desktop entry and the icon are installed at their places"
