#!/usr/bin/env bash
# gkdxf benchmark: converts generated drawings with gkdxf-batch and compares, in the
# same invocation, with cp of the same file, cs2cs on the same points and ogr2ogr
# reprojecting the same drawing. Prints medians and ratios, then a compact table.
# See bench/README.md for what each figure means.
set -uo pipefail

usage() {
  cat <<'EOF'
usage: bench/run.sh [options]
  --size SIZE          main drawing of SIZE bytes (suffixes K M G = powers of 1024)
  --entities N         main drawing of N entities instead (default 1000000, about
                       182 MB: the drawing of the speed targets)
  --runs N             timed runs per measurement, median reported (default 5)
  --points N           points for the cs2cs comparison (default 2000000)
  --ogr-size SIZE      zone-5 drawing for the ogr2ogr comparison (default 20M)
  --ogr-runs N         runs of the ogr2ogr comparison (default: --runs)
  --mem-sizes "S..."   drawings for the peak-memory figures (default "200M 2G")
  --folder N           files in the folder benchmark, 0 skips it (default 200)
  --folder-size SIZE   size of each folder file (default 1M)
  --thread-counts "N.."  --threads values compared with 1 when gkdxf-batch has
                       --threads ("all" = the cores; default "1 2 4 8 all")
  --threads N          pass --threads N to gkdxf-batch in the drawing, points,
                       ogr2ogr-comparison and memory runs
  --jobs N             pass -j N to gkdxf-batch in the folder benchmark
  --seed N             seed of the generated drawings (default 1)
  --tmpdir DIR         where the temporary files go (default $TMPDIR or /tmp)
  --no-build           use the binaries as they are
  --quick              small everything (20M drawing, 3 runs, 200000 points, ...)
  -h, --help           this text
Environment: GKDXF_BATCH (default build/release/apps/gkdxf-batch), GKDXF_GENDXF
(default build/release/bench/gkdxf_gendxf), GKDXF_BENCH (default
build/release/bench/gkdxf_bench) replace the binaries.
EOF
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size="" entities=1000000 runs=5 points=2000000 ogr_size=20M ogr_runs="" mem_sizes="200M 2G"
folder=200 folder_size=1M thread_counts="1 2 4 8 all" seed=1 build=1
threads_arg=() jobs_arg=() tmp_parent=${TMPDIR:-/tmp}

while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:?--size needs a value} entities=""; shift ;;
    --entities) entities=${2:?--entities needs a value} size=""; shift ;;
    --runs) runs=${2:?--runs needs a value}; shift ;;
    --points) points=${2:?--points needs a value}; shift ;;
    --ogr-size) ogr_size=${2:?--ogr-size needs a value}; shift ;;
    --ogr-runs) ogr_runs=${2:?--ogr-runs needs a value}; shift ;;
    --mem-sizes) mem_sizes=${2?--mem-sizes needs a value}; shift ;;  # "" skips them
    --folder) folder=${2:?--folder needs a value}; shift ;;
    --folder-size) folder_size=${2:?--folder-size needs a value}; shift ;;
    --thread-counts) thread_counts=${2:?--thread-counts needs a value}; shift ;;
    --threads) threads_arg=(--threads "${2:?--threads needs a value}"); shift ;;
    --jobs) jobs_arg=(-j "${2:?--jobs needs a value}"); shift ;;
    --seed) seed=${2:?--seed needs a value}; shift ;;
    --tmpdir) tmp_parent=${2:?--tmpdir needs a value}; shift ;;
    --no-build) build=0 ;;
    --quick) size=20M entities="" runs=3 points=200000 ogr_size=2M mem_sizes="2M 20M" folder=20 folder_size=1M ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench/run.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done
ogr_runs=${ogr_runs:-$runs}

BATCH=${GKDXF_BATCH:-$root/build/release/apps/gkdxf-batch}
GENDXF=${GKDXF_GENDXF:-$root/build/release/bench/gkdxf_gendxf}
GBENCH=${GKDXF_BENCH:-$root/build/release/bench/gkdxf_bench}
SRC_SRS="+proj=tmerc +lon_0=15 +k=0.9999 +x_0=5500000 +ellps=bessel"
DST_SRS="+proj=tmerc +lon_0=16.5 +k=0.9997 +x_0=2500000 +ellps=bessel"
cores=$(nproc)

note() { echo "  note: $*"; }
section() { echo; echo "== $*"; }

# ---------------------------------------------------------------------------
# Build

if [ "$build" = 1 ]; then
  section "build (release preset)"
  log=$(mktemp)
  if ! { [ -f "$root/build/release/CMakeCache.txt" ] || (cd "$root" && cmake --preset release); } >"$log" 2>&1 ||
    ! (cd "$root" && cmake --build --preset release) >>"$log" 2>&1; then
    tail -n 30 "$log"
    rm -f "$log"
    echo "bench/run.sh: the release build failed" >&2
    exit 1
  fi
  rm -f "$log"
  echo "  built $root/build/release"
fi
for tool in "$BATCH" "$GENDXF"; do
  if [ ! -x "$tool" ] && ! command -v "$tool" >/dev/null 2>&1; then
    echo "bench/run.sh: $tool not found (build it, or set GKDXF_BATCH / GKDXF_GENDXF)" >&2
    exit 1
  fi
done

tmp=$(mktemp -d "$tmp_parent/gkdxf-bench.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
mkdir -p "$tmp/out"

# ---------------------------------------------------------------------------
# Helpers

mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
bytes_of() { stat -c %s "$1"; }
lines_of() { wc -l <"$1"; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { if (NR == 0) exit 1; if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "inf"; else printf "%.4g", a / b }'; }
fmt_s() { awk -v t="$1" 'BEGIN { printf (t < 10 ? "%.3f s" : "%.1f s"), t }'; }
fmt_x() { awk -v r="$1" 'BEGIN { printf (r < 10 ? "%.2fx" : "%.1fx"), r }'; }
ge() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }
verdict() { if ge "$1" "$2"; then echo ok; else echo MISS; fi; }  # value, minimum

# Generates a drawing or point list into the temp dir; prints its path.
generate() {  # name gendxf-options...
  local path="$tmp/$1"
  shift
  if ! "$GENDXF" "$@" "$path" 2>"$tmp/gen.err"; then
    cat "$tmp/gen.err" >&2
    echo "bench/run.sh: gkdxf_gendxf $* failed" >&2
    return 1
  fi
  echo "$path"
}

# Timed runs. run_once NAME OUTPUT CMD... removes OUTPUT (a file or a directory that
# is made empty) before the run, times CMD and adds the seconds to NAME's samples.
# A failing run marks NAME failed, with the command's last error line.
declare -A samples failed
run_once() {
  local name=$1 out=$2
  shift 2
  [ -n "${failed[$name]:-}" ] && return 1
  if [ -d "$out" ]; then
    rm -rf "$out" && mkdir -p "$out"
  else
    rm -f "$out"
  fi
  local t0 t1 rc
  t0=${EPOCHREALTIME//[.,]/}
  "$@" 2>"$tmp/err.$name"
  rc=$?
  t1=${EPOCHREALTIME//[.,]/}
  if [ $rc -ne 0 ]; then
    failed[$name]="status $rc: $(tail -n 1 "$tmp/err.$name")"
    note "$name failed (${failed[$name]}); skipped"
    return 1
  fi
  samples[$name]+=" $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", (b - a) / 1e6 }')"
}
med() { [ -z "${failed[$1]:-}" ] && [ -n "${samples[$1]:-}" ] && echo "${samples[$1]}" | median; }

# Peak resident set size of a command in KiB, by /usr/bin/time or Python's getrusage.
peak_kib() {  # output-file cmd...
  local out=$1
  shift
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$out" "$@" 2>/dev/null
  elif command -v python3 >/dev/null; then
    python3 -c 'import resource, subprocess, sys
r = subprocess.run(sys.argv[2:], stderr=subprocess.DEVNULL)
open(sys.argv[1], "w").write("%d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(r.returncode)' "$out" "$@"
  else
    return 127
  fi
}

table=()
row() { table+=("$(printf '%-44s %10s %13s %-18s %s' "$@")"); }

# ---------------------------------------------------------------------------
# What is being measured

version=$("$BATCH" --version 2>/dev/null | head -n 1)
has_threads=0
"$BATCH" --help 2>&1 | grep -q -- '--threads' && has_threads=1
has_report=0
[ $has_threads = 1 ] && "$BATCH" --help 2>&1 | grep -q -- '--report-json' && has_report=1
model=$(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //')
section "gkdxf benchmark"
echo "  host:        $cores cores, ${model:-unknown cpu}, $(uname -sr)"
echo "  gkdxf-batch: $BATCH ${version:+($version)}"
echo "  generator:   $GENDXF"
echo "  runs:        $runs per figure (ogr2ogr: $ogr_runs), medians; temp dir $tmp"
# Other work on the machine takes cores from the threads measured here.
load_start=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)
echo "  load:        ${load_start:-unknown} (1, 5, 15 min) before the run"
[ $has_threads = 1 ] || note "gkdxf-batch --help does not mention --threads: no thread speed-ups"

# ---------------------------------------------------------------------------
# 1. One drawing: cp against gkdxf-batch, and the --threads speed-ups

if [ -n "$entities" ]; then
  drawing=$(generate "drawing-$entities.dxf" --entities "$entities" --seed "$seed" --zone mixed) || exit 1
else
  drawing=$(generate "drawing-$size.dxf" --size "$size" --seed "$seed" --zone mixed) || exit 1
fi
dbytes=$(bytes_of "$drawing")
dlines=$(lines_of "$drawing")
cat "$drawing" >/dev/null  # into the page cache
section "drawing $(mib "$dbytes") MiB ($dbytes bytes, $dlines lines, zones 5 and 6, seed $seed)"

thread_list=()
if [ $has_threads = 1 ]; then
  for n in $thread_counts; do
    [ "$n" = all ] && n=$cores
    [[ " ${thread_list[*]} " == *" $n "* ]] || thread_list+=("$n")
  done
  [[ " ${thread_list[*]} " == *" 1 "* ]] || thread_list+=(1)
  mapfile -t thread_list < <(printf '%s\n' "${thread_list[@]}" | sort -n)
fi

# One run of --threads N; the first one of --threads 1 is the reference the
# other outputs are compared with.
threads_run() {  # n
  local n=$1 out="$tmp/out/threads$1.dxf"
  run_once "threads$n" "$out" "$BATCH" --threads "$n" "$drawing" "$out" || return 1
  if [ "$r" = 1 ]; then
    if [ "$n" = 1 ]; then
      mv "$out" "$tmp/out/reference.dxf"
    elif [ -f "$tmp/out/reference.dxf" ] && ! cmp -s "$out" "$tmp/out/reference.dxf"; then
      note "--threads $n output differs from --threads 1"
      failed[threads$n]="output differs from --threads 1"
    fi
  fi
}
# One run of --threads N --report-json; its output must be the bytes of the
# run without it.
report_run() {  # n
  local n=$1 out="$tmp/out/report$1.dxf"
  # Both files of the run are new, as the output of the run without the
  # report is: rewriting a file that exists costs the file system more than
  # writing a new one (ext4 waits on the old file's blocks).
  rm -f "$tmp/out/report$n.json"
  run_once "report$n" "$out" "$BATCH" --threads "$n" --report-json "$tmp/out/report$n.json" \
    "$drawing" "$out" || return 1
  if [ "$r" = 1 ] && [ -f "$tmp/out/reference.dxf" ] && ! cmp -s "$out" "$tmp/out/reference.dxf"; then
    note "--report-json changes the output (--threads $n)"
    failed[report$n]="output differs from the run without --report-json"
  fi
}

checked=0
for ((r = 1; r <= runs; r++)); do
  run_once cp "$tmp/out/cp.dxf" cp "$drawing" "$tmp/out/cp.dxf"
  if run_once batch "$tmp/out/batch.dxf" "$BATCH" "${threads_arg[@]}" "$drawing" "$tmp/out/batch.dxf" &&
    [ $checked = 0 ]; then
    checked=1
    olines=$(lines_of "$tmp/out/batch.dxf")
    [ "$olines" = "$dlines" ] || note "gkdxf-batch wrote $olines lines for $dlines input lines"
  fi
  for n in "${thread_list[@]}"; do
    # The conversion report's cost: the same run with --report-json beside
    # the one without it, in the same state of the machine. A run meets the
    # outputs of the runs before it still being written back, so the two
    # take turns at going first (the second in odd rounds, the first in even
    # ones), and each median holds about as many runs of either place.
    if [ $has_report = 1 ] && { [ "$n" = 1 ] || [ "$n" = "$cores" ]; }; then
      if [ $((r % 2)) = 1 ]; then
        threads_run "$n" && report_run "$n"
      else
        report_run "$n"
        threads_run "$n"
      fi
    else
      threads_run "$n"
    fi
  done
done
rm -f "$tmp/out/reference.dxf" "$tmp/out"/*.dxf

t_cp=$(med cp) || t_cp=""
t_batch=$(med batch) || t_batch=""
if [ -n "$t_cp" ]; then
  echo "  cp:           $(fmt_s "$t_cp")  $(div "$(mib "$dbytes")" "$t_cp") MiB/s"
  row "cp drawing (page cache -> temp dir)" "$(fmt_s "$t_cp")" "$(div "$(mib "$dbytes")" "$t_cp") MiB/s" "1.00 (baseline)"
fi
if [ -n "$t_batch" ]; then
  label="gkdxf-batch IN OUT${threads_arg:+ ${threads_arg[*]}}"
  ratio=${t_cp:+$(div "$t_batch" "$t_cp")}
  echo "  gkdxf-batch:  $(fmt_s "$t_batch")  $(div "$(mib "$dbytes")" "$t_batch") MiB/s${ratio:+  = $(fmt_x "$ratio") the time of cp}"
  target=""
  [ -n "$ratio" ] && [ ${#threads_arg[@]} = 0 ] && [ $has_threads = 1 ] &&
    target="<= 4x cp, all cores: $(verdict 4 "$ratio")"
  row "$label" "$(fmt_s "$t_batch")" "$(div "$(mib "$dbytes")" "$t_batch") MiB/s" "${ratio:+$(fmt_x "$ratio") cp time}" "$target"
fi
t1=$(med threads1) || t1=""
for n in "${thread_list[@]}"; do
  t=$(med "threads$n") || continue
  speedup=${t1:+$(div "$t1" "$t")}
  per=${speedup:+$(awk -v s="$speedup" -v n="$n" 'BEGIN { printf "%.2f", s / n }')}
  echo "  --threads $n: $(fmt_s "$t")  $(div "$(mib "$dbytes")" "$t") MiB/s${speedup:+  speed-up $(fmt_x "$speedup") = $per N}"
  target=""
  [ "$n" != 1 ] && [ -n "$per" ] && [ "$n" -le 8 ] && [ "$n" -le "$cores" ] &&
    target=">= 0.8 N: $(verdict "$per" 0.8)"
  # One thread: at least 60 MB/s (MB = 10^6 bytes).
  [ "$n" = 1 ] && target=">= 60 MB/s: $(verdict "$(div "$(div "$dbytes" 1e6)" "$t")" 60)"
  row "gkdxf-batch --threads $n" "$(fmt_s "$t")" "$(div "$(mib "$dbytes")" "$t") MiB/s" \
    "${speedup:+$(fmt_x "$speedup") = $per N}" "$target"
done
# The report's cost from the runs in pairs: each round's run with the report
# against its twin without it; the median of the rounds where the report went
# second and that of the rounds where it went first, and their geometric mean,
# in which the place's effect cancels. Pairs, not the two medians: the
# machine's speed drifts between rounds far more than within one.
paired_ratio() {  # name-with name-without
  [ -z "${failed[$1]:-}" ] && [ -z "${failed[$2]:-}" ] || return 1
  local ratios second first
  # "1 ratio" for a round where the report went second, "0 ratio" for one where it went first.
  ratios=$(awk -v a="${samples[$1]:-}" -v b="${samples[$2]:-}" 'BEGIN {
    n = split(a, x, " ")
    if (n == 0 || split(b, y, " ") != n) exit 1
    for (i = 1; i <= n; i++) printf "%d %.9g\n", i % 2, x[i] / y[i]
  }') || return 1
  second=$(awk '$1 == 1 { printf " %s", $2 }' <<<"$ratios" | median) || return 1
  if first=$(awk '$1 == 0 { printf " %s", $2 }' <<<"$ratios" | median); then
    awk -v s="$second" -v f="$first" 'BEGIN { printf "%.4g", sqrt(s * f) }'
  else
    div "$second" 1
  fi
}
for n in 1 "$cores"; do
  [ $has_report = 1 ] || break
  t=$(med "report$n") || continue
  ratio=$(paired_ratio "report$n" "threads$n") || continue
  echo "  --threads $n --report-json: $(fmt_s "$t")  $(fmt_x "$ratio") the time without the report"
  row "gkdxf-batch --threads $n --report-json" "$(fmt_s "$t")" "$(div "$(mib "$dbytes")" "$t") MiB/s" \
    "$(fmt_x "$ratio") no report" "<= 1.05x: $(verdict 1.05 "$ratio")"
done

# ---------------------------------------------------------------------------
# 2. Points: cs2cs against gkdxf-batch --points

section "$points points of zone 5"
pts=$(generate "points-$points.txt" --points "$points" --seed "$seed" --zone 5) || exit 1
cat "$pts" >/dev/null
cs2cs_cmd() { cs2cs -f %.9f $SRC_SRS +to $DST_SRS <"$pts" >"$tmp/out/cs2cs.txt"; }
points_cmd() { "$BATCH" "$@" --points "$pts" >"$tmp/out/points.txt"; }
have_cs2cs=0
command -v cs2cs >/dev/null && have_cs2cs=1
[ $have_cs2cs = 1 ] || note "cs2cs not installed (Debian: proj-bin); cs2cs comparison skipped"
point_variants=(default)
[ $has_threads = 1 ] && [ ${#threads_arg[@]} = 0 ] && point_variants=(1 default)
for ((r = 1; r <= runs; r++)); do
  [ $have_cs2cs = 1 ] && run_once cs2cs "$tmp/out/cs2cs.txt" cs2cs_cmd
  for v in "${point_variants[@]}"; do
    if [ "$v" = default ]; then
      run_once points "$tmp/out/points.txt" points_cmd "${threads_arg[@]}"
    else
      run_once "points$v" "$tmp/out/points.txt" points_cmd --threads "$v"
    fi
  done
  if [ "$r" = 1 ] && [ $have_cs2cs = 1 ] && [ -s "$tmp/out/points.txt" ] && [ -s "$tmp/out/cs2cs.txt" ]; then
    # Agreement of the two over the first 1000 points, in millimetres.
    agree=$(paste <(head -n 1000 "$tmp/out/points.txt" | tr ',' ' ') <(head -n 1000 "$tmp/out/cs2cs.txt") |
      awk '{ d1 = $1 - $3; d2 = $2 - $4; if (d1 < 0) d1 = -d1; if (d2 < 0) d2 = -d2
             if (d1 > m) m = d1; if (d2 > m) m = d2 } END { printf "%.3g", m * 1000 }')
    echo "  largest difference from cs2cs over the first 1000 points: $agree mm"
  fi
done
t_cs=$(med cs2cs) || t_cs=""
[ -n "$t_cs" ] && row "cs2cs $points points (-f %.9f)" "$(fmt_s "$t_cs")" \
  "$(div "$(div "$points" "$t_cs")" 1e6) Mpt/s" "1.00 (baseline)"
for v in "${point_variants[@]}"; do
  if [ "$v" = default ]; then name=points label="gkdxf-batch --points${threads_arg:+ ${threads_arg[*]}}"; else name=points$v label="gkdxf-batch --points --threads $v"; fi
  t=$(med "$name") || continue
  ratio=${t_cs:+$(div "$t_cs" "$t")}
  target=""
  if [ -n "$ratio" ]; then
    if [ "$v" = 1 ] || { [ $has_threads = 0 ] && [ ${#threads_arg[@]} = 0 ]; }; then
      target=">= 1x: $(verdict "$ratio" 1), >= 1.2x: $(verdict "$ratio" 1.2)"
    elif [ "$v" = default ] && [ ${#threads_arg[@]} = 0 ]; then
      target=">= 40x cs2cs, all cores: $(verdict "$ratio" 40)"
    fi
  fi
  echo "  $label: $(fmt_s "$t")${ratio:+  $(fmt_x "$ratio") faster than cs2cs}"
  row "$label" "$(fmt_s "$t")" "$(div "$(div "$points" "$t")" 1e6) Mpt/s" "${ratio:+$(fmt_x "$ratio") cs2cs}" "$target"
done
[ -n "$t_cs" ] && echo "  cs2cs:        $(fmt_s "$t_cs")"
rm -f "$tmp/out/cs2cs.txt" "$tmp/out/points.txt" "$pts"

# ---------------------------------------------------------------------------
# 3. ogr2ogr reprojecting a zone-5 drawing against gkdxf-batch on the same drawing

if command -v ogr2ogr >/dev/null; then
  d5=$(generate "zone5-$ogr_size.dxf" --size "$ogr_size" --seed "$seed" --zone 5) || exit 1
  d5mib=$(mib "$(bytes_of "$d5")")
  section "ogr2ogr on a zone-5 drawing of $d5mib MiB"
  cat "$d5" >/dev/null
  ogr_variants=(default)
  [ $has_threads = 1 ] && [ ${#threads_arg[@]} = 0 ] && ogr_variants=(1 default)
  for ((r = 1; r <= ogr_runs; r++)); do
    run_once ogr2ogr "$tmp/out/ogr.dxf" ogr2ogr -f DXF "$tmp/out/ogr.dxf" "$d5" -s_srs "$SRC_SRS" -t_srs "$DST_SRS"
    for v in "${ogr_variants[@]}"; do
      if [ "$v" = default ]; then
        run_once ogrbatch "$tmp/out/z5.dxf" "$BATCH" "${threads_arg[@]}" "$d5" "$tmp/out/z5.dxf"
      else
        run_once "ogrbatch$v" "$tmp/out/z5.dxf" "$BATCH" --threads "$v" "$d5" "$tmp/out/z5.dxf"
      fi
    done
  done
  rm -f "$tmp/out/ogr.dxf" "$tmp/out/z5.dxf"
  t_ogr=$(med ogr2ogr) || t_ogr=""
  if [ -n "$t_ogr" ]; then
    echo "  ogr2ogr:      $(fmt_s "$t_ogr")  $(div "$t_ogr" "$d5mib") s/MiB"
    row "ogr2ogr zone-5 drawing $d5mib MiB" "$(fmt_s "$t_ogr")" "$(div "$t_ogr" "$d5mib") s/MiB" "1.00 (baseline)"
  fi
  for v in "${ogr_variants[@]}"; do
    if [ "$v" = default ]; then name=ogrbatch label="gkdxf-batch same drawing${threads_arg:+ ${threads_arg[*]}}"; else name=ogrbatch$v label="gkdxf-batch same drawing --threads $v"; fi
    t=$(med "$name") || continue
    ratio=${t_ogr:+$(div "$t_ogr" "$t")}
    target=""
    if [ -n "$ratio" ]; then
      if [ "$v" = 1 ] || { [ $has_threads = 0 ] && [ ${#threads_arg[@]} = 0 ]; }; then
        target=">= 15x ogr2ogr: $(verdict "$ratio" 15)"
      elif [ "$v" = default ] && [ ${#threads_arg[@]} = 0 ]; then
        target=">= 100x ogr2ogr, all cores: $(verdict "$ratio" 100)"
      fi
    fi
    echo "  $label: $(fmt_s "$t")  $(div "$t" "$d5mib") s/MiB${ratio:+  $(fmt_x "$ratio") faster per MiB}"
    row "$label" "$(fmt_s "$t")" "$(div "$t" "$d5mib") s/MiB" "${ratio:+$(fmt_x "$ratio") ogr2ogr}" "$target"
  done
  rm -f "$d5"
else
  note "ogr2ogr not installed (Debian: gdal-bin); ogr2ogr comparison skipped"
fi

# ---------------------------------------------------------------------------
# 4. Peak memory of gkdxf-batch against the drawing's size

section "peak memory of gkdxf-batch${threads_arg:+ ${threads_arg[*]}}"
if [ -x /usr/bin/time ] || command -v python3 >/dev/null; then
  first_kib=""
  for s in $mem_sizes; do
    if [ "$s" = "$size" ]; then
      d=$drawing
    else
      d=$(generate "mem-$s.dxf" --size "$s" --seed "$seed" --zone mixed) || exit 1
    fi
    t0=${EPOCHREALTIME//[.,]/}
    if peak_kib "$tmp/rss" "$BATCH" "${threads_arg[@]}" "$d" "$tmp/out/mem.dxf"; then
      t1=${EPOCHREALTIME//[.,]/}
      kib=$(tail -n 1 "$tmp/rss")
      secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", (b - a) / 1e6 }')
      dm=$(mib "$(bytes_of "$d")")
      rss=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
      extra="" target=""
      if [ -z "$first_kib" ]; then
        first_kib=$kib first_name=$s
      else
        diff=$(awk -v a="$kib" -v b="$first_kib" 'BEGIN { printf "%+.1f", (a - b) / 1024 }')
        extra="$diff MiB vs $first_name"
        within=$(awk -v a="$kib" -v b="$first_kib" 'BEGIN { d = a - b; if (d < 0) d = -d; print (d <= 2048 && a <= 65536) ? "ok" : "MISS" }')
        target="+-2 MiB, <= 64 MiB: $within"
      fi
      echo "  $dm MiB drawing: peak RSS $rss MiB (one run, $(fmt_s "$secs"))${extra:+, $extra}"
      row "peak RSS, $dm MiB drawing" "$rss MiB" "$(div "$dm" "$secs") MiB/s" "$extra" "$target"
    else
      note "gkdxf-batch failed on the $s drawing; no memory figure"
    fi
    rm -f "$tmp/out/mem.dxf"
    [ "$d" = "$drawing" ] || rm -f "$d"
  done
else
  note "neither /usr/bin/time (Debian: time) nor python3 found; peak memory skipped"
fi
rm -f "$drawing"

# ---------------------------------------------------------------------------
# 5. A folder of drawings: cp of all files against gkdxf-batch -o DIR

if [ "$folder" -gt 0 ]; then
  section "folder of $folder drawings of $folder_size"
  mkdir -p "$tmp/folder" "$tmp/out/folder-cp" "$tmp/out/folder-batch"
  files=()
  for ((i = 1; i <= folder; i++)); do
    f="$tmp/folder/plan$i.dxf"
    "$GENDXF" --size "$folder_size" --seed "$((seed + i))" --zone mixed "$f" || exit 1
    files+=("$f")
  done
  cat "${files[@]}" >/dev/null
  fbytes=$(cat "${files[@]}" | wc -c)
  for ((r = 1; r <= runs; r++)); do
    run_once foldercp "$tmp/out/folder-cp" cp "${files[@]}" "$tmp/out/folder-cp/"
    run_once folderbatch "$tmp/out/folder-batch" "$BATCH" -o "$tmp/out/folder-batch" "${jobs_arg[@]}" "${files[@]}"
  done
  t_fcp=$(med foldercp) || t_fcp=""
  t_fb=$(med folderbatch) || t_fb=""
  fm=$(mib "$fbytes")
  if [ -n "$t_fcp" ]; then
    echo "  cp:           $(fmt_s "$t_fcp")  $(div "$fm" "$t_fcp") MiB/s"
    row "cp folder ($folder files, $fm MiB)" "$(fmt_s "$t_fcp")" "$(div "$fm" "$t_fcp") MiB/s" "1.00 (baseline)"
  fi
  if [ -n "$t_fb" ]; then
    ratio=${t_fcp:+$(div "$t_fb" "$t_fcp")}
    echo "  gkdxf-batch -o DIR${jobs_arg:+ ${jobs_arg[*]}}: $(fmt_s "$t_fb")${ratio:+  = $(fmt_x "$ratio") the time of cp}"
    target=""
    [ -n "$ratio" ] && [ ${#jobs_arg[@]} = 0 ] && target="<= 4x cp, all cores: $(verdict 4 "$ratio")"
    row "gkdxf-batch -o DIR${jobs_arg:+ ${jobs_arg[*]}} FILE..." "$(fmt_s "$t_fb")" "$(div "$fm" "$t_fb") MiB/s" "${ratio:+$(fmt_x "$ratio") cp time}" "$target"
  fi
  rm -rf "$tmp/folder" "$tmp/out/folder-cp" "$tmp/out/folder-batch"
fi

# ---------------------------------------------------------------------------
# 6. Google Benchmark cases

if [ -x "$GBENCH" ]; then
  section "Google Benchmark: $GBENCH"
  if "$GBENCH" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >"$tmp/gbench.txt" 2>&1; then
    cat "$tmp/gbench.txt"
    while read -r name time unit _; do
      row "${name%_median}" "$time $unit" "" "median of 5"
    done < <(grep '_median ' "$tmp/gbench.txt")
  else
    tail -n 5 "$tmp/gbench.txt"
    note "gkdxf_bench failed"
  fi
else
  note "no Google Benchmark binary at $GBENCH; skipped"
fi

# ---------------------------------------------------------------------------
# Summary

section "summary: $cores cores, medians of $runs runs, drawing $(mib "$dbytes") MiB"
echo "load average before the run ${load_start:-unknown}, after it $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)"
printf '%-44s %10s %13s %-18s %s\n' "measure" "median" "rate" "ratio" "target"
printf '%s\n' "${table[@]}"
