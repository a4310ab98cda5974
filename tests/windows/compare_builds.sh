#!/usr/bin/env bash
# Converts the same inputs with the Linux and the Windows gkdxf-batch and
# compares what they make of them, byte for byte: the output drawing, the exit
# status and the failure line. The inputs are every file of the fuzz corpus
# (the fidelity fixtures: drawings of every shape, broken ones included) and of
# tests/fixtures when there is one, synthetic drawings of the bench generator
# (zones 5, 6 and mixed, several seeds), generated point lists (--points) and
# one large point list of zones 5, 6 and 7, every point drawn on its own across
# its zone's width (eastings 300 to 700 km within the zone, with millimetres,
# northings 4 600 to 5 200 km), where the two builds' last digits would show any
# difference of their sines, cosines and tangents.
#
#   compare_builds.sh LINUX_BATCH WINDOWS_BATCH_EXE GENDXF [options]
#     --drawing-size SIZE   size of each generated drawing (default 4M)
#     --seeds "N..."        seeds of the generated drawings (default "1 2 3")
#     --points N            points in each generated point list (default 200000)
#     --large-points N      points in the large point list (default 5000000; 0: none)
#     --threads N           --threads of both programs on the large list (default:
#                           the cores)
#     --keep DIR            keep the inputs and outputs in DIR
#
# Prints one line per kind of input and the inputs whose results differ (for the
# large list: both programs' times and the number of lines that differ, with the
# first of them); exits 1 when any differ. The Windows program runs under wine
# (wine-run.sh).
set -uo pipefail

linux=${1:?Linux gkdxf-batch} windows=${2:?Windows gkdxf-batch.exe} gendxf=${3:?gkdxf_gendxf}
shift 3
size=4M seeds="1 2 3" points=200000 large=5000000 threads=$(nproc) keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --drawing-size) size=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --points) points=$2; shift 2 ;;
    --large-points) large=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) echo "compare_builds.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
linux=$(absolute "$linux") windows=$(absolute "$windows") gendxf=$(absolute "$gendxf")

if [ -n "$keep" ]; then
  work=$(absolute "$keep"); mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/gkdxf-compare.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/in" "$work/linux" "$work/windows"

win() { "$here/wine-run.sh" "$windows" "$@"; }
differ=0

# Each input through both programs, from inside $work so that both name it the
# same way in their messages.
compare_drawing() {  # input file (relative to $work/in), label
  local name=$1 l w
  (cd "$work/in" && "$linux" "$name" "../linux/$name.out" >/dev/null 2>"../linux/$name.err")
  l=$?
  (cd "$work/in" && win "$name" "../windows/$name.out" >/dev/null 2>"../windows/$name.err")
  w=$?
  if grep -q '^wine client error' "$work/windows/$name.err"; then
    # The emulator lost its server (it says so itself): the run is made once
    # more, as the test step repeats a test that failed that way.
    rm -f "$work/windows/$name.out"
    (cd "$work/in" && win "$name" "../windows/$name.out" >/dev/null 2>"../windows/$name.err")
    w=$?
  fi
  tr -d '\r' <"$work/windows/$name.err" >"$work/windows/$name.err.lf"
  if [ "$l" != "$w" ]; then
    echo "DIFFERS $2 $name: exit status $l (Linux) and $w (Windows)"
    return 1
  fi
  if ! cmp -s "$work/linux/$name.out" "$work/windows/$name.out"; then
    if [ -e "$work/linux/$name.out" ] || [ -e "$work/windows/$name.out" ]; then
      echo "DIFFERS $2 $name: output $(cmp "$work/linux/$name.out" "$work/windows/$name.out" 2>&1 | head -1)"
      return 1
    fi
  fi
  if ! cmp -s "$work/linux/$name.err" "$work/windows/$name.err.lf"; then
    echo "DIFFERS $2 $name: messages '$(cat "$work/linux/$name.err")' and '$(cat "$work/windows/$name.err.lf")'"
    return 1
  fi
  return 0
}

# The fixtures.
count=0 same=0
for dir in "$root/fuzz/corpus" "$root/tests/fixtures"; do
  [ -d "$dir" ] || continue
  while IFS= read -r -d '' f; do
    rel=${f#"$dir"/}
    name="fixture-$(echo "$rel" | tr '/' '_')"
    cp "$f" "$work/in/$name"
    count=$((count + 1))
    compare_drawing "$name" fixture && same=$((same + 1))
  done < <(find "$dir" -type f -print0 | sort -z)
done
echo "fixtures: $count inputs, $same byte-identical (output, status and message)"
[ "$same" = "$count" ] || differ=1

# Generated drawings.
count=0 same=0
for zone in 5 6 mixed; do
  for seed in $seeds; do
    name="generated-z$zone-s$seed.dxf"
    "$gendxf" --size "$size" --seed "$seed" --zone "$zone" "$work/in/$name" >/dev/null ||
      { echo "the generator failed" >&2; exit 2; }
    count=$((count + 1))
    compare_drawing "$name" drawing && same=$((same + 1))
  done
done
pairs=$(cat "$work/in"/generated-*.dxf | grep -c $'^ 1[01]\r$')
echo "generated drawings: $count of $size ($pairs coordinate pairs), $same byte-identical"
[ "$same" = "$count" ] || differ=1

# Generated point lists.
count=0 same=0 lines=0 lines_differ=0
for zone in 5 6 mixed; do
  name="points-z$zone.txt"
  "$gendxf" --points "$points" --seed 7 --zone "$zone" "$work/in/$name" >/dev/null ||
    { echo "the generator failed" >&2; exit 2; }
  "$linux" --points "$work/in/$name" >"$work/linux/$name.out" 2>/dev/null
  (cd "$work/in" && win --points "$name" >"../windows/$name.out" 2>/dev/null)
  count=$((count + 1))
  n=$(wc -l <"$work/linux/$name.out")
  lines=$((lines + n))
  if cmp -s "$work/linux/$name.out" "$work/windows/$name.out"; then
    same=$((same + 1))
  else
    d=$(diff "$work/linux/$name.out" "$work/windows/$name.out" | grep -c '^<')
    lines_differ=$((lines_differ + d))
    echo "DIFFERS points $name: $d of $n pairs"
    diff "$work/linux/$name.out" "$work/windows/$name.out" | head -4 | sed 's/^/    /'
  fi
done
echo "point lists: $count of $points points ($lines pairs), $same byte-identical, $lines_differ pairs differ"
[ "$same" = "$count" ] || differ=1

# The large point list, each program timed. Lines are compared in pairs, as
# text (paste keeps the memory small; a missing line counts as a differing one).
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }
if [ "$large" -gt 0 ]; then
  name=points-large.txt
  "$gendxf" --points "$large" --spread --zone all --seed 7 "$work/in/$name" >/dev/null ||
    { echo "the generator failed" >&2; exit 2; }
  start=$EPOCHREALTIME
  "$linux" --threads "$threads" --points "$work/in/$name" >"$work/linux/$name.out" \
    2>"$work/linux/$name.err"
  l=$?
  linux_time=$(seconds_since "$start")
  start=$EPOCHREALTIME
  (cd "$work/in" && win --threads "$threads" --points "$name" >"../windows/$name.out" \
    2>"../windows/$name.err")
  w=$?
  wine_time=$(seconds_since "$start")
  tr -d '\r' <"$work/windows/$name.err" >"$work/windows/$name.err.lf"
  n=$(wc -l <"$work/linux/$name.out")
  d=$(paste -d '|' "$work/linux/$name.out" "$work/windows/$name.out" |
    awk -F'|' '($1 "") != ($2 "") { n++ } END { print n + 0 }')
  echo "large point list: $large points of zones 5, 6 and 7 (--threads $threads): Linux" \
    "${linux_time} s, wine ${wine_time} s; $d of $n lines differ"
  if [ "$l" != 0 ] || [ "$w" != 0 ]; then
    echo "DIFFERS large $name: exit status $l (Linux) and $w (Windows)"
    differ=1
  fi
  if [ "$n" != "$large" ]; then
    echo "DIFFERS large $name: $n output lines (Linux) for $large points"
    differ=1
  fi
  if ! cmp -s "$work/linux/$name.err" "$work/windows/$name.err.lf"; then
    echo "DIFFERS large $name: messages '$(head -1 "$work/linux/$name.err")' and" \
      "'$(head -1 "$work/windows/$name.err.lf")'"
    differ=1
  fi
  if [ "$d" != 0 ]; then
    echo "DIFFERS large $name: $d lines (line: Linux | Windows)"
    paste -d '|' "$work/linux/$name.out" "$work/windows/$name.out" |
      awk -F'|' '($1 "") != ($2 "") { print "    " NR ":" $1 "|" $2; if (++n == 5) exit }'
    differ=1
  fi
fi

exit "$differ"
