#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) and runs each for a
# bounded time, starting from the seed corpus in fuzz/corpus/<target>/.
#
#   fuzz/run.sh [--time SECONDS] [--jobs N] [--fork N] [--build DIR] [--keep DIR] [TARGET...]
#
#   --time   seconds per target (default 60)
#   --jobs   targets fuzzed at once (default: the cores), so that the run takes
#            about SECONDS times the targets over N
#   --fork   run N fuzzing processes per target (libFuzzer's fork mode)
#   --build  build directory (default build/fuzz)
#   --keep   keep the grown corpora in DIR/<target> (default: a temporary one)
#   TARGET   parse_number read_line number_field dxf_stream screen trig (default: all)
#
# Prints one line of figures per target and exits non-zero when a target
# crashed, hung, leaked or broke one of its properties; the input that did it
# is left in BUILD/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=$(nproc)
fork=0
build=build/fuzz
keep=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --fork) fork="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(parse_number read_line number_field dxf_stream screen trig)

compiler=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$compiler" ]; then
  echo "fuzz: clang++ is needed (Debian: apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# One target: its line of figures in $scratch/$t.line, and on a failure the
# reasons in $scratch/$t.failure.
fuzz_target() {
  local t=$1
  local exe="$build/fuzz_$t"
  local corpus="${keep:+$keep/$t}"
  corpus="${corpus:-$scratch/corpus-$t}"
  mkdir -p "$corpus" "$build/artifacts/$t"
  cp -n fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096
              -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/")
  case "$t" in dxf_stream|number_field) args+=(-dict=fuzz/dxf.dict) ;; esac
  # A screen program of 1 KiB already runs dozens of operations.
  [ "$t" = screen ] && args+=(-max_len=1024)
  # Eight extended numbers of 10 bytes.
  [ "$t" = trig ] && args+=(-max_len=80)
  [ "$fork" -gt 0 ] && args+=(-fork="$fork")
  local log="$scratch/$t.log"
  local start
  start=$(date +%s)
  local status=0
  "$exe" "${args[@]}" "$corpus" >"$log" 2>&1 || status=$?
  local took=$(( $(date +%s) - start ))
  # The last status line: "#N ... cov: C ft: F corp: K ..."
  local last execs cov ft units crashes
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  execs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  [ -n "$execs" ] || execs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
  cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | grep -oE '[0-9]+' || echo "?")
  ft=$(grep -oE 'ft: [0-9]+' <<<"$last" | grep -oE '[0-9]+' || echo "?")
  units=$(find "$corpus" -type f | wc -l)
  crashes=$(find "$build/artifacts/$t" -type f | wc -l)
  printf 'fuzz_%-13s %12s execs in %4ss  cov %5s  ft %6s  corpus %5s  artifacts %s  exit %s\n' \
    "$t" "${execs:-?}" "$took" "$cov" "$ft" "$units" "$crashes" "$status" >"$scratch/$t.line"
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    { grep -E 'property violated|ERROR:|SUMMARY:|runtime error' "$log" | head -n 20 || true
      tail -n 30 "$log"; } >"$scratch/$t.failure"
  fi
}

for t in "${targets[@]}"; do
  [ -x "$build/fuzz_$t" ] || { echo "fuzz: no target $t" >&2; exit 2; }
done
# At most $jobs targets at once; the lines come in the order of the targets.
running=()
for t in "${targets[@]}"; do
  while [ "${#running[@]}" -ge "$jobs" ]; do
    wait -n || true
    still=()
    for pid in "${running[@]}"; do kill -0 "$pid" 2>/dev/null && still+=("$pid"); done
    running=("${still[@]}")
  done
  fuzz_target "$t" &
  running+=($!)
done
wait
failed=0
for t in "${targets[@]}"; do
  cat "$scratch/$t.line" 2>/dev/null || { echo "fuzz: fuzz_$t gave no figures" >&2; failed=1; }
  if [ -e "$scratch/$t.failure" ]; then
    failed=1
    cat "$scratch/$t.failure" >&2
  fi
done
exit "$failed"
