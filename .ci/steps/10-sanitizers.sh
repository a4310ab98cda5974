#!/usr/bin/env bash
# Memory and undefined-behaviour checks:
#  1. the whole test suite built with AddressSanitizer and
#     UndefinedBehaviorSanitizer (preset "asan") and run with ctest;
#  2. Valgrind's memcheck on end-to-end gkdxf-batch conversions of the small
#     drawings of the fuzz corpus and a generated drawing, in every mode
#     (buffered, --unbuffered, a folder with -j 2, a point list, failures).
# Valgrind carries x87 arithmetic with 53-bit significands only and keeps no
# floating-point exception flags, so the digits it writes differ from a real
# run's and an arithmetic failure (codes 5, 6, 11) goes unseen; what is checked
# there is that no memory error or leak is found and that each run ends as it
# does natively (same exit status, same number of output lines), except for the
# drawings that end with an arithmetic failure natively.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)

if ! command -v valgrind >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "10-sanitizers: valgrind is missing (apt-get install valgrind)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends valgrind >&2
fi

echo "-- sanitizer build (asan preset)"
cmake --preset asan >/dev/null
cmake --build build/asan -j "$jobs" >/dev/null
ctest --preset asan -j "$jobs"

echo "-- valgrind memcheck of gkdxf-batch"
[ -x build/release/apps/gkdxf-batch ] || { cmake --preset release >/dev/null; cmake --build build/release -j "$jobs" >/dev/null; }
batch=build/release/apps/gkdxf-batch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/native" "$work/vg"
for seed in fuzz/corpus/dxf_stream/*; do
  tail -c +2 "$seed" >"$work/in/$(basename "$seed").dxf"  # the first byte is the fuzzer's
done
if [ -x build/release/bench/gkdxf_gendxf ]; then
  build/release/bench/gkdxf_gendxf --entities 3000 --seed 11 --zone mixed "$work/in/generated.dxf" >/dev/null
fi
printf '5500000 5000000\n6500000,4950000\n0 5000000\n\n5650000\t5080000\n' >"$work/points.txt"

memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect
          --errors-for-leak-kinds=definite,indirect --track-fds=no)
failed=0
runs=0
arithmetic=0
compare() {  # name, native status, valgrind status, native output, valgrind output
  runs=$((runs + 1))
  if [ "$arithmetic" -eq 1 ] && [ "$3" -ne 99 ]; then
    return 0
  fi
  if [ "$3" -eq 99 ] || [ "$2" -ne "$3" ]; then
    echo "memcheck: $1: status $3 under valgrind, $2 natively" >&2
    failed=1
  elif [ -e "$4" ] && [ "$(wc -l <"$4")" != "$(wc -l <"$5")" ]; then
    echo "memcheck: $1: another number of output lines under valgrind" >&2
    failed=1
  fi
}
for f in "$work"/in/*.dxf; do
  name=$(basename "$f")
  for mode in "" --unbuffered; do
    n=0; "$batch" $mode "$f" "$work/native/$name" 2>"$work/native.log" || n=$?
    arithmetic=0
    grep -Eq ": error (5|6|11) " "$work/native.log" && arithmetic=1
    v=0; "${memcheck[@]}" "$batch" $mode "$f" "$work/vg/$name" 2>"$work/vg.log" || v=$?
    [ "$v" -eq 99 ] && cat "$work/vg.log" >&2
    compare "$name ${mode:-buffered}" "$n" "$v" "$work/native/$name" "$work/vg/$name"
  done
done
arithmetic=0
n=0; "$batch" -j 2 -o "$work/native" "$work"/in/*.dxf 2>/dev/null || n=$?
v=0; "${memcheck[@]}" "$batch" -j 2 -o "$work/vg" "$work"/in/*.dxf 2>"$work/vg.log" || v=$?
[ "$v" -eq 99 ] && cat "$work/vg.log" >&2
arithmetic=1  # some drawings of the folder end with an arithmetic failure
compare "folder with -j 2" "$n" "$v" /dev/null /dev/null
arithmetic=0
n=0; "$batch" --points "$work/points.txt" >"$work/native/points" || n=$?
v=0; "${memcheck[@]}" "$batch" --points "$work/points.txt" >"$work/vg/points" 2>"$work/vg.log" || v=$?
compare "point list" "$n" "$v" "$work/native/points" "$work/vg/points"
n=0; "$batch" "$work/missing.dxf" "$work/native/none" 2>/dev/null || n=$?
v=0; "${memcheck[@]}" "$batch" "$work/missing.dxf" "$work/vg/none" 2>"$work/vg.log" || v=$?
compare "missing input" "$n" "$v" /dev/null /dev/null
echo "memcheck: $runs runs of gkdxf-batch, $([ $failed -eq 0 ] && echo clean || echo FAILED)"
exit "$failed"
