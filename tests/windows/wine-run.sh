#!/bin/sh
# Runs a Windows program of the build under wine: the emulator of the Windows
# build's tests (CMAKE_CROSSCOMPILING_EMULATOR). Quiet (WINEDEBUG=-all) and in a
# prefix of its own, made at the first start, unless WINEPREFIX names one.
: "${WINEDEBUG:=-all}"
: "${WINEPREFIX:=${TMPDIR:-/tmp}/gkdxf-wine-$(id -u)}"
export WINEDEBUG WINEPREFIX
for wine in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$wine" >/dev/null 2>&1; then exec "$wine" "$@"; fi
done
echo "wine-run.sh: no wine64 or wine found (apt-get install wine64)" >&2
exit 127
