#!/usr/bin/env bash
# Builds the Windows programs (preset "windows") and packs gkdxf.exe,
# gkdxf-batch.exe, the README and the licence into one zip:
#
#   packaging/windows-zip.sh      ->  build/windows/gkdxf-VERSION-windows-x86_64.zip
#
# The README and LICENSE get Windows line ends in the zip (README.txt,
# LICENSE.txt), for Notepad.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target gkdxf gkdxf-batch >/dev/null

version=$(sed -n 's/^project(gkdxf VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="gkdxf-${version}-windows-x86_64"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for exe in gkdxf.exe gkdxf-batch.exe; do
  # Without the debugging information of the build: a third of the size.
  x86_64-w64-mingw32-strip -o "$stage/$name/$exe" "build/windows/apps/$exe"
done
sed 's/$/\r/' README.md >"$stage/$name/README.txt"
sed 's/$/\r/' LICENSE >"$stage/$name/LICENSE.txt"

zip="$PWD/build/windows/$name.zip"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "$name")
echo "$zip"
