#!/usr/bin/env bash
# The Windows programs: gkdxf.exe and gkdxf-batch.exe cross-built with
# mingw-w64 (preset "windows"), every test of that build run under wine
# (unit tests, the Win32 host and console tests, both programs end to end,
# gkdxf.exe in tmux), then the same inputs converted by the Linux and the
# Windows gkdxf-batch and compared byte for byte (among them 5 000 000 points,
# about 150 s under wine on two cores). Skipped with a message when
# mingw-w64 or wine cannot be installed. Bounded in time: wine starts in a
# fresh prefix of its own, made once before anything runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
limit() { timeout --kill-after=30 "$@"; }

packages=(g++-mingw-w64-x86-64-posix wine64 googletest tmux)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "40-windows: skipped: missing ${missing[*]} (apt-get install ${missing[*]})"
    exit 0
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! { limit 900 apt-get update -qq && limit 1800 apt-get install -y -qq --no-install-recommends \
           "${missing[@]}" >&2; }; then
    echo "40-windows: skipped: ${missing[*]} could not be installed"
    exit 0
  fi
fi

prefix_root=$(mktemp -d "${TMPDIR:-/tmp}/gkdxf-ci-wine.XXXXXX")
export WINEPREFIX="$prefix_root/prefix" WINEDEBUG=-all
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
cleanup() {
  [ -x "$wineserver" ] && "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix_root"
}
trap cleanup EXIT

echo "-- wine prefix"
limit 600 tests/windows/wine-run.sh wineboot --init >/dev/null 2>&1 || true
[ -d "$WINEPREFIX/drive_c" ] || { echo "40-windows: wine cannot make its prefix" >&2; exit 1; }

echo "-- cross build (windows preset)"
cmake --preset windows >/dev/null
limit 2400 cmake --build --preset windows -j "$jobs" >/dev/null
ls -l build/windows/apps/gkdxf.exe build/windows/apps/gkdxf-batch.exe

echo "-- tests under wine"
# A test that fails is run again (up to three runs in all): on a loaded machine
# wine's server now and then drops a client ("recvmsg: Connection reset by
# peer"), which fails a test in a hundredth of a second without output. A
# fault of the programs fails every run.
limit 2700 ctest --preset windows -j "$jobs" --timeout 300 --repeat until-pass:3

echo "-- the Linux and the Windows gkdxf-batch on the same inputs"
if [ ! -x build/release/apps/gkdxf-batch ] || [ ! -x build/release/bench/gkdxf_gendxf ]; then
  cmake --preset release >/dev/null
  limit 1800 cmake --build --preset release -j "$jobs" --target gkdxf-batch gkdxf_gendxf >/dev/null
fi
limit 2400 tests/windows/compare_builds.sh build/release/apps/gkdxf-batch \
  build/windows/apps/gkdxf-batch.exe build/release/bench/gkdxf_gendxf
