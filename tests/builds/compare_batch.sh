#!/usr/bin/env bash
# Converts the same inputs with two gkdxf-batch programs (the reference build
# and another) and compares what they make of them, byte for byte: the output,
# the exit status and the failure line. The inputs are every file of the fuzz
# corpus taken as a drawing (the stream seeds also without their first byte,
# the fuzzer's option), drawings and point lists of the bench generator, each
# drawing converted on one thread, on the default threads and --unbuffered.
#
#   compare_batch.sh REFERENCE_BATCH OTHER_BATCH GENDXF [--size SIZE] [--points N]
#     --size    size of each generated drawing (default 2M)
#     --points  points of each generated point list (default 100000)
#
# Prints one line per kind of input and each input whose results differ;
# exits 1 when any differ.
set -uo pipefail

reference=${1:?reference gkdxf-batch} other=${2:?other gkdxf-batch} gendxf=${3:?gkdxf_gendxf}
shift 3
size=2M points=100000
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --points) points=$2; shift 2 ;;
    *) echo "compare_batch.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
reference=$(absolute "$reference") other=$(absolute "$other") gendxf=$(absolute "$gendxf")

work=$(mktemp -d "${TMPDIR:-/tmp}/gkdxf-compare-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/ref" "$work/other"

# One input through both programs, from inside $work/in so that both name it
# the same way in their messages.
differ=0
compare() {  # input name, then the options
  local name=$1 r o
  shift
  (cd "$work/in" && "$reference" "$@" "$name" "../ref/$name" >/dev/null 2>"../ref/$name.err")
  r=$?
  (cd "$work/in" && "$other" "$@" "$name" "../other/$name" >/dev/null 2>"../other/$name.err")
  o=$?
  if [ "$r" != "$o" ]; then
    echo "DIFFERS $name $*: exit status $r and $o"
  elif ! cmp -s "$work/ref/$name" "$work/other/$name"; then
    echo "DIFFERS $name $*: $(cmp "$work/ref/$name" "$work/other/$name" 2>&1 | head -n 1)"
  elif ! cmp -s "$work/ref/$name.err" "$work/other/$name.err"; then
    echo "DIFFERS $name $*: '$(cat "$work/ref/$name.err")' and '$(cat "$work/other/$name.err")'"
  else
    return 0
  fi
  differ=1
  return 1
}

count=0 same=0
while IFS= read -r -d '' f; do
  rel=${f#"$root/fuzz/corpus/"}
  name="fixture-$(tr '/' '_' <<<"$rel")"
  cp "$f" "$work/in/$name"
  names=("$name")
  case "$rel" in
    dxf_stream/*) tail -c +2 "$f" >"$work/in/$name-seed"; names+=("$name-seed") ;;
  esac
  for n in "${names[@]}"; do
    count=$((count + 1))
    compare "$n" --threads 1 && same=$((same + 1))
  done
done < <(find "$root/fuzz/corpus" -type f -print0 | sort -z)
echo "fixtures: $count inputs, $same converted alike (output, status and message)"

count=0 same=0
for zone in 5 6 mixed; do
  name="generated-z$zone.dxf"
  "$gendxf" --size "$size" --seed 11 --zone "$zone" "$work/in/$name" >/dev/null ||
    { echo "compare_batch.sh: the generator failed" >&2; exit 2; }
  for mode in "--threads 1" "" "--unbuffered"; do
    count=$((count + 1))
    # shellcheck disable=SC2086
    compare "$name" $mode && same=$((same + 1))
  done
done
pairs=$(cat "$work/in"/generated-*.dxf | grep -c $'^ 1[01]\r$')
echo "generated drawings: $count runs of 3 drawings of $size ($pairs coordinate pairs), $same alike"

count=0 same=0
for zone in 5 6 mixed; do
  name="points-z$zone.txt"
  "$gendxf" --points "$points" --seed 7 --zone "$zone" "$work/in/$name" >/dev/null ||
    { echo "compare_batch.sh: the generator failed" >&2; exit 2; }
  "$reference" --points "$work/in/$name" >"$work/ref/$name" 2>/dev/null
  r=$?
  "$other" --points "$work/in/$name" >"$work/other/$name" 2>/dev/null
  o=$?
  count=$((count + 1))
  if [ "$r" = "$o" ] && cmp -s "$work/ref/$name" "$work/other/$name"; then
    same=$((same + 1))
  else
    echo "DIFFERS $name: status $r and $o, $(diff "$work/ref/$name" "$work/other/$name" | grep -c '^<') lines"
    differ=1
  fi
done
echo "point lists: $count of $points points, $same alike"
exit "$differ"
