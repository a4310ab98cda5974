#!/usr/bin/env bash
# Manual scale test (not part of CI): a generated drawing over 4 GiB, streamed to
# disk, converted with gkdxf-batch. Checks that the run succeeded, that the output
# has as many lines as the input and ends like it, prints the time and the peak
# memory, and removes both files.
set -uo pipefail

usage() {
  cat <<'EOF'
usage: bench/scale4g.sh [--size SIZE] [--threads N] [--tmpdir DIR] [--no-build]
  --size SIZE    drawing size (default 4400M = 4.3 GiB; K M G = powers of 1024)
  --threads N    pass --threads N to gkdxf-batch
  --tmpdir DIR   where the two files go (default $TMPDIR or /tmp; needs about
                 2.3 times SIZE free)
  --no-build     use the binaries as they are
Environment: GKDXF_BATCH and GKDXF_GENDXF replace the binaries of build/release.
EOF
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size=4400M build=1 threads_arg=() tmp_parent=${TMPDIR:-/tmp}
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?--size needs a value}; shift ;;
    --threads) threads_arg=(--threads "${2:?--threads needs a value}"); shift ;;
    --tmpdir) tmp_parent=${2:?--tmpdir needs a value}; shift ;;
    --no-build) build=0 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench/scale4g.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

BATCH=${GKDXF_BATCH:-$root/build/release/apps/gkdxf-batch}
GENDXF=${GKDXF_GENDXF:-$root/build/release/bench/gkdxf_gendxf}

if [ "$build" = 1 ]; then
  { [ -f "$root/build/release/CMakeCache.txt" ] || (cd "$root" && cmake --preset release >/dev/null); } &&
    (cd "$root" && cmake --build --preset release >/dev/null) ||
    { echo "bench/scale4g.sh: the release build failed" >&2; exit 1; }
fi
for tool in "$BATCH" "$GENDXF"; do
  [ -x "$tool" ] || command -v "$tool" >/dev/null 2>&1 ||
    { echo "bench/scale4g.sh: $tool not found" >&2; exit 1; }
done

tmp=$(mktemp -d "$tmp_parent/gkdxf-scale.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
in=$tmp/big.dxf out=$tmp/big-out.dxf

now() { echo "${EPOCHREALTIME//[.,]/}"; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e6 }'; }
gib() { awk -v b="$1" 'BEGIN { printf "%.2f", b / 1073741824 }'; }

# Room for the input and an output about a quarter larger.
free_kib=$(df -Pk "$tmp" | awk 'NR == 2 { print $4 }')
need_kib=$(awk -v s="$size" 'BEGIN {
  n = s + 0; u = toupper(substr(s, length(n "") + 1)); f = 1
  if (u == "K") f = 1024; else if (u == "M") f = 1048576; else if (u == "G") f = 1073741824
  else if (u == "KB") f = 1e3; else if (u == "MB") f = 1e6; else if (u == "GB") f = 1e9
  printf "%d", n * f * 2.3 / 1024 }')
if [ "$free_kib" -lt "$need_kib" ]; then
  echo "bench/scale4g.sh: $tmp has $((free_kib / 1048576)) GiB free, needs about $((need_kib / 1048576)) GiB" >&2
  exit 1
fi

echo "== generating $size into $in"
t0=$(now)
"$GENDXF" --size "$size" --seed 4 --zone mixed --stats "$in" || { echo "bench/scale4g.sh: generator failed" >&2; exit 1; }
t1=$(now)
in_bytes=$(stat -c %s "$in")
echo "   $(gib "$in_bytes") GiB in $(secs "$t0" "$t1") s"

echo "== converting with $BATCH ${threads_arg[*]}"
t0=$(now)
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f %M -o "$tmp/rss" "$BATCH" "${threads_arg[@]}" "$in" "$out"
else
  python3 -c 'import resource, subprocess, sys
r = subprocess.run(sys.argv[2:])
open(sys.argv[1], "w").write("%d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(r.returncode)' "$tmp/rss" "$BATCH" "${threads_arg[@]}" "$in" "$out"
fi
rc=$?
t1=$(now)
elapsed=$(secs "$t0" "$t1")
rss_kib=$(tail -n 1 "$tmp/rss" 2>/dev/null)
out_bytes=$(stat -c %s "$out" 2>/dev/null || echo 0)

fail=0
[ "$rc" = 0 ] || { echo "   FAIL: gkdxf-batch exited with status $rc"; fail=1; }
in_lines=$(wc -l <"$in")
out_lines=$( { wc -l <"$out"; } 2>/dev/null || echo 0)
if [ "$in_lines" = "$out_lines" ]; then
  echo "   lines: $in_lines in, $out_lines out"
else
  echo "   FAIL: $in_lines input lines, $out_lines output lines"
  fail=1
fi
if [ "$(tail -c 22 "$out" 2>/dev/null | od -An -c | tr -d ' \n')" != "$(printf '  0\r\nENDSEC\r\n  0\r\nEOF\r\n' | od -An -c | tr -d ' \n')" ]; then
  echo "   FAIL: the output does not end with ENDSEC and EOF"
  fail=1
fi

echo "== result"
echo "   input   $(gib "$in_bytes") GiB ($in_bytes bytes), output $(gib "$out_bytes") GiB ($out_bytes bytes)"
echo "   time    $elapsed s, $(awk -v b="$in_bytes" -v t="$elapsed" 'BEGIN { printf "%.1f", b / 1048576 / t }') MiB/s of input"
echo "   memory  peak RSS $(awk -v k="${rss_kib:-0}" 'BEGIN { printf "%.1f", k / 1024 }') MiB"
if [ $fail = 0 ]; then
  echo "   OK"
else
  echo "   FAILED"
fi
exit $fail
