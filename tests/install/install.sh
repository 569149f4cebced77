#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the programs, the desktop entry,
# the AppStream metainfo and the icons are at the freedesktop places, and that the entry
# and the metainfo are valid.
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
metainfo=$prefix/share/metainfo/org.zelk.Zelk.metainfo.xml
icons=$prefix/share/icons/hicolor
[ -f "$entry" ] || fail "the desktop entry is not installed"
[ -f "$metainfo" ] || fail "the AppStream metainfo is not installed"
grep -qx 'Exec=zelk %f' "$entry" || fail "the desktop entry does not start zelk with the file"
grep -qx 'Icon=zelk' "$entry" || fail "the desktop entry does not name the icon"
for type in image/bmp image/jpeg image/x-pcx image/vnd.zbrush.pcx image/x-tga image/x-targa image/tiff video/x-msvideo; do
  grep -q "^MimeType=.*$type;" "$entry" || fail "the desktop entry does not offer to open $type"
done
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
appstreamcli validate --no-net "$metainfo" >/dev/null || { appstreamcli validate --no-net "$metainfo"; fail "the metainfo is not valid"; }
for size in 16 24 32 48 64 128 256; do
  icon=$icons/${size}x${size}/apps/zelk.png
  [ -f "$icon" ] || fail "the $size-pixel icon is not installed"
  got=$(/usr/bin/python3 -c 'import sys; from PIL import Image; print("%dx%d" % Image.open(sys.argv[1]).size)' "$icon")
  [ "$got" = "${size}x${size}" ] || fail "the $size-pixel icon is $got"
done
grep -q '<svg' "$icons/scalable/apps/zelk.svg" 2>/dev/null || fail "the scalable icon is not installed"
# The movie decoder and print modules, where the installed program looks for them: the
# library folder beside bin/.
ls "$prefix"/lib*/zelk/zelk_ffmpeg.so >/dev/null 2>&1 || fail "the movie decoder module is not installed"
ls "$prefix"/lib*/zelk/zelk_print.so >/dev/null 2>&1 || fail "the print module is not installed"
"$prefix/bin/zelk" --version | grep -q '^zelk 3.01$' || fail "the installed zelk does not run"
echo "zelk, zelkconv, the desktop entry, the metainfo and the icons are installed at their places"
