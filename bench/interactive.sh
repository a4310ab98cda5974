#!/usr/bin/env bash
# What the screen and the clock cost the interactive tool: the same generated
# drawing converted by gkdxf in a pseudo-terminal (tmux, 80x25) and by
# gkdxf-batch --unbuffered, which reads 128-byte blocks and writes through just
# as gkdxf does but shows nothing. Runs alternate between the two; the medians
# and their ratio are printed. Target: gkdxf takes at most 5 % longer.
#
# Two figures per run. The elapsed time runs from the moment the output name is
# entered (gkdxf) or the process is started (gkdxf-batch) to the last write of
# the output, taken from the output file's modification time: the dialogue
# before it and the beep after it (0.247 s, once the output is closed) are left
# out. The processor time (user + system, of the whole process) leaves out
# every wait, and so what other work on the machine does to the elapsed time;
# the target is judged on it.
set -uo pipefail

usage() {
  cat <<'EOF'
usage: bench/interactive.sh [options]
  --size SIZE     the drawing (default 20M; suffixes K M G = powers of 1024)
  --runs N        timed runs of each tool, median reported (default 5)
  --seed N        seed of the generated drawing (default 1)
  --tmpdir DIR    where the temporary files go (default $TMPDIR or /tmp)
  --no-build      use the binaries as they are
  -h, --help      this text
Environment: GKDXF (default build/release/apps/gkdxf), GKDXF_BATCH (default
build/release/apps/gkdxf-batch), GKDXF_GENDXF (default
build/release/bench/gkdxf_gendxf) replace the binaries.
Exit status: 0 when the target is met (processor time), 1 when it is not, 2 when
a run failed.
EOF
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size=20M runs=5 seed=1 build=1 tmp_parent=${TMPDIR:-/tmp}
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?--size needs a value}; shift ;;
    --runs) runs=${2:?--runs needs a value}; shift ;;
    --seed) seed=${2:?--seed needs a value}; shift ;;
    --tmpdir) tmp_parent=${2:?--tmpdir needs a value}; shift ;;
    --no-build) build=0 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench/interactive.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

gkdxf=${GKDXF:-$root/build/release/apps/gkdxf}
batch=${GKDXF_BATCH:-$root/build/release/apps/gkdxf-batch}
gendxf=${GKDXF_GENDXF:-$root/build/release/bench/gkdxf_gendxf}
command -v tmux >/dev/null || { echo "bench/interactive.sh: tmux is not installed" >&2; exit 2; }
if [ "$build" = 1 ]; then
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target gkdxf gkdxf-batch gkdxf_gendxf >/dev/null) ||
    { echo "bench/interactive.sh: the build failed" >&2; exit 2; }
fi
for b in "$gkdxf" "$batch" "$gendxf"; do
  [ -x "$b" ] || { echo "bench/interactive.sh: $b is missing (build it or drop --no-build)" >&2; exit 2; }
done

export LC_ALL=C.UTF-8
work=$(mktemp -d "$tmp_parent/gkdxf-interactive.XXXXXX")
sock="$work/tmux.sock"
printf 'set -g status off\nset -g history-limit 0\n' >"$work/tmux.conf"
cleanup() {
  [ -S "$sock" ] && tmux -S "$sock" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
tm() { tmux -u -S "$sock" -f "$work/tmux.conf" "$@"; }

die() { echo "bench/interactive.sh: $*" >&2; exit 2; }

now_ns() { date +%s%N; }
# The output's last write, in nanoseconds.
written_ns() {
  local t
  t=$(stat -c %.9Y "$1") || die "no output $1"
  echo $((10#${t%.*} * 1000000000 + 10#${t#*.}))
}

wait_until() {
  local deadline=$((SECONDS + 600))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && die "timed out waiting for: $*"
    sleep 0.01
  done
}

session=""
row() { tm capture-pane -p -t "$session" | sed -n "${1}p"; }
row_is() { [ "$(row "$1")" = "$2" ]; }
row_starts() { case "$(row "$1")" in "$2"*) return 0 ;; *) return 1 ;; esac; }

echo "drawing: $size, seed $seed"
"$gendxf" --size "$size" --seed "$seed" "$work/in.dxf" >/dev/null || die "gkdxf_gendxf failed"
"$batch" "$work/in.dxf" "$work/reference.dxf" || die "gkdxf-batch failed on the drawing"
bytes=$(stat -c %s "$work/in.dxf")
lines=$(wc -l <"$work/in.dxf")

cpu_ms() { awk '{ printf "%d", ($1 + $2) * 1000 + 0.5 }' "$1"; }

# One run of gkdxf in an 80x25 pane; prints the elapsed nanoseconds and the
# processor milliseconds.
run_interactive() {
  local n=$1
  session="run$n"
  rm -f "$work/out.dxf" "$work/$session.status"
  cat >"$work/$session.sh" <<EOF
cd "$work"
TIMEFORMAT='%3U %3S'
{ time "$gkdxf" 2>"$work/$session.stderr"; } 2>"$work/$session.cpu"
echo \$? >"$work/$session.status"
exec sleep 100000
EOF
  tm new-session -d -s "$session" -x 80 -y 25 "bash '$work/$session.sh'"
  wait_until row_is 6 "Upisi DXF datoteku za ulaz ?"
  tm send-keys -t "$session" -l in.dxf
  tm send-keys -t "$session" Enter
  wait_until row_is 7 "Upisi DXF datoteku za izlaz ?"
  tm send-keys -t "$session" -l out.dxf
  wait_until row_starts 7 "Upisi DXF datoteku za izlaz ? out.dxf"
  local start
  start=$(now_ns)
  tm send-keys -t "$session" Enter
  wait_until test -e "$work/$session.status"
  local status
  status=$(cat "$work/$session.status")
  [ "$status" = 0 ] || die "gkdxf ended with status $status: $(cat "$work/$session.stderr")"
  [ "$(row 11)" = "KRAJ" ] || die "gkdxf did not show KRAJ"
  cmp -s "$work/out.dxf" "$work/reference.dxf" || die "gkdxf's output differs from gkdxf-batch's"
  echo "$(($(written_ns "$work/out.dxf") - start)) $(cpu_ms "$work/$session.cpu")"
  tm kill-session -t "$session"
}

# One run of gkdxf-batch with the given options; prints the elapsed
# nanoseconds and the processor milliseconds.
run_batch() {
  rm -f "$work/out.dxf"
  local start status
  start=$(now_ns)
  TIMEFORMAT='%3U %3S'
  { time "$batch" "$@" "$work/in.dxf" "$work/out.dxf"; } 2>"$work/batch.cpu"
  status=$?
  [ "$status" = 0 ] || die "gkdxf-batch $* failed: $(cat "$work/batch.cpu")"
  local end
  end=$(written_ns "$work/out.dxf")
  cmp -s "$work/out.dxf" "$work/reference.dxf" || die "gkdxf-batch $* gave another output"
  echo "$((end - start)) $(cpu_ms "$work/batch.cpu")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

: >"$work/times"
for ((i = 1; i <= runs; i++)); do
  r_i=$(run_interactive "$i") || exit 2
  r_u=$(run_batch --unbuffered) || exit 2
  r_b=$(run_batch) || exit 2
  echo "$r_i $r_u $r_b" >>"$work/times"
  read -r w_i c_i w_u c_u w_b c_b <<<"$r_i $r_u $r_b"
  printf 'run %d: gkdxf %ss (cpu %ss), gkdxf-batch --unbuffered %ss (cpu %ss), gkdxf-batch %ss (cpu %ss)\n' \
    "$i" "$(seconds "$w_i")" "$(seconds "${c_i}000000")" "$(seconds "$w_u")" \
    "$(seconds "${c_u}000000")" "$(seconds "$w_b")" "$(seconds "${c_b}000000")"
done

column_median() { awk -v k="$1" '{ print $k }' "$work/times" | median; }
wall_i=$(column_median 1) cpu_i=$(column_median 2)
wall_u=$(column_median 3) cpu_u=$(column_median 4)
wall_b=$(column_median 5) cpu_b=$(column_median 6)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
wall_ratio=$(ratio "$wall_i" "$wall_u")
cpu_ratio=$(ratio "$cpu_i" "$cpu_u")

echo
printf '%-32s %10s %10s %10s\n' "median of $runs runs" "elapsed s" "MB/s" "cpu s"
row_of() {
  printf '%-32s %10s %10s %10s\n' "$1" "$(seconds "$2")" \
    "$(awk -v b="$bytes" -v ns="$2" 'BEGIN { printf "%.1f", b / 1048576 / (ns / 1e9) }')" \
    "$(seconds "${3}000000")"
}
row_of "gkdxf in a pseudo-terminal" "$wall_i" "$cpu_i"
row_of "gkdxf-batch --unbuffered" "$wall_u" "$cpu_u"
row_of "gkdxf-batch (large buffers)" "$wall_b" "$cpu_b"
echo "drawing: $bytes bytes, $lines lines; load average before the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "gkdxf / gkdxf-batch --unbuffered: elapsed $wall_ratio, processor $cpu_ratio (target at most 1.05)"
awk -v r="$cpu_ratio" 'BEGIN { exit !(r <= 1.05) }'
