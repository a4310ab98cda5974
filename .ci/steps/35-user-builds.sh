#!/usr/bin/env bash
# The programs built as users and packagers build them, outside the presets
# and with warnings left as warnings (GKDXF_WERROR off, the default):
#   1. cmake -DCMAKE_BUILD_TYPE=Release with GCC (-O3), everything a plain
#      "cmake --build" makes;
#   2. Debian's packaging flags (dpkg-buildflags: CXXFLAGS, CPPFLAGS, LDFLAGS);
#   3. clang, Release.
# Each build's gkdxf-batch converts the fixtures, generated drawings and point
# lists to exactly the bytes, status and message of the preset build's
# (tests/builds/compare_batch.sh). The second and third build only the two
# programs, and all three use the preset build's generator. A warning does not
# fail the step; the warnings are listed.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)

need=()
command -v dpkg-buildflags >/dev/null || need+=(dpkg-dev)
command -v clang++ >/dev/null || need+=(clang)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "35-user-builds: missing Debian packages: ${need[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >&2
fi

if [ ! -x build/release/apps/gkdxf-batch ] || [ ! -x build/release/bench/gkdxf_gendxf ]; then
  cmake --preset release >/dev/null
  cmake --build build/release -j "$jobs" --target gkdxf-batch gkdxf_gendxf >/dev/null
fi

# Larger generated drawings where there are cores to convert them.
size=$((jobs >= 8 ? 8 : jobs))M
points=$((jobs >= 8 ? 400000 : 50000 * jobs))

failed=0
user_build() {  # name, then the configure arguments; builds in build/user-NAME
  local name=$1 dir=build/user-$1 log
  shift
  echo "-- $name: cmake $*"
  log=$(mktemp)
  local start=$SECONDS
  rm -rf "$dir"
  if ! cmake -S . -B "$dir" "$@" >"$log" 2>&1 ||
     ! cmake --build "$dir" -j "$jobs" ${targets:+--target $targets} >>"$log" 2>&1; then
    cat "$log" >&2
    echo "35-user-builds: the $name build failed" >&2
    failed=1
    rm -f "$log"
    return
  fi
  local warnings
  warnings=$(grep -c 'warning:' "$log" || true)
  echo "   built in $((SECONDS - start)) s, $warnings warnings"
  grep -A3 'warning:' "$log" | head -n 40 || true
  rm -f "$log"
  tests/builds/compare_batch.sh build/release/apps/gkdxf-batch "$dir/apps/gkdxf-batch" \
    build/release/bench/gkdxf_gendxf --size "$size" --points "$points" || failed=1
}

targets="" user_build release -DCMAKE_BUILD_TYPE=Release

cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
# As debhelper's cmake build passes them: CPPFLAGS with the compiler's flags.
targets="gkdxf gkdxf-batch" user_build debian-flags -DCMAKE_BUILD_TYPE=None \
  "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"

targets="gkdxf gkdxf-batch" user_build clang -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$(command -v clang++)"

[ "$failed" -eq 0 ] && echo "35-user-builds: every build converts as the preset build does"
exit "$failed"
