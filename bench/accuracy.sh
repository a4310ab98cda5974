#!/usr/bin/env bash
# The accuracy of gkdxf's conversion, measured against PROJ's exact transverse
# Mercator (cs2cs; its default tmerc algorithm and etmerc are the exact one).
#
# A grid of points of zones 5 and 6, every STEP metres out to 200 km east and
# west of each zone's meridian (eastings 5 300 000 to 5 700 000 and 6 300 000 to
# 6 700 000) and northings 4 800 000 to 5 200 000 (about 43.3 to 46.9 degrees
# north), is converted by gkdxf-batch --points and by cs2cs from
#   +proj=tmerc +lon_0=15 +k=0.9999 +x_0=5500000 +ellps=bessel   (zone 5; zone 6:
#   +lon_0=18 +x_0=6500000)
# to
#   +proj=tmerc +lon_0=16.5 +k=0.9997 +x_0=2500000 +ellps=bessel.
# The difference of each pair is the distance between the two results; the
# script prints the maximum and the mean in millimetres, for all points and
# for those within 100 km of their zone's meridian, and the largest
# differences of easting and northing alone. It also draws the difference
# against PROJ's default (tmerc) over the distance from the zone's meridian,
# the maximum and the mean of each 2 km band [d, d + 2 km) for zone 5 and for
# zone 6, in millimetres on a log scale, with gnuplot into PLOT (default
# docs/accuracy.png; --plot "" draws nothing). The README's figures and
# picture come from one run with the default step.
#
#   bench/accuracy.sh [--step METRES] [--batch PATH] [--plot PNG]
set -euo pipefail
cd "$(dirname "$0")/.."

step=2000
batch=${GKDXF_BATCH:-build/release/apps/gkdxf-batch}
plot=docs/accuracy.png
while [ $# -gt 0 ]; do
  case "$1" in
    --step) step="$2"; shift 2 ;;
    --batch) batch="$2"; shift 2 ;;
    --plot) plot="$2"; shift 2 ;;
    -h|--help) sed -n '2,26p' "$0"; exit 0 ;;
    *) echo "usage: bench/accuracy.sh [--step METRES] [--batch PATH] [--plot PNG]" >&2; exit 2 ;;
  esac
done
need=()
command -v cs2cs >/dev/null || need+=(proj-bin)
[ -z "$plot" ] || command -v gnuplot >/dev/null || need+=(gnuplot-nox)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >&2 ||
      { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >&2; }
  else
    echo "accuracy: missing Debian packages: ${need[*]} (apt-get install ${need[*]})" >&2
    exit 1
  fi
fi
if [ ! -x "$batch" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target gkdxf-batch >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
target="+proj=tmerc +lon_0=16.5 +k=0.9997 +x_0=2500000 +ellps=bessel"
for zone in 5 6; do
  meridian=$((zone == 5 ? 15 : 18))
  awk -v z="$zone" -v s="$step" 'BEGIN {
    for (e = -200000; e <= 200000; e += s)
      for (n = 4800000; n <= 5200000; n += s)
        printf "%d %d\n", z * 1000000 + 500000 + e, n
  }' >"$work/grid$zone"
  "$batch" --threads 1 --points "$work/grid$zone" >"$work/gk$zone"
  for algorithm in tmerc etmerc; do
    cs2cs -f %.6f +proj=$algorithm +lon_0=$meridian +k=0.9999 +x_0=$((zone * 1000000 + 500000)) \
      +ellps=bessel +to ${target/tmerc/$algorithm} <"$work/grid$zone" >"$work/$algorithm$zone"
  done
done

report() {  # algorithm
  for zone in 5 6; do
    paste -d' ' "$work/grid$zone" "$work/gk$zone" "$work/$1$zone"
  done | awk -v name="$1" '{
    # grid E N, gkdxf E N, PROJ E N h
    dE = ($3 - $5) * 1000; dN = ($4 - $6) * 1000
    d = sqrt(dE * dE + dN * dN)
    off = ($1 % 1000000) - 500000; if (off < 0) off = -off
    n++; sum += d; if (d > max) { max = d; at = $1 " " $2 }
    if (off <= 100000) { n1++; sum1 += d; if (d > max1) max1 = d }
    if (dE < 0) dE = -dE; if (dN < 0) dN = -dN
    if (dE > maxE) maxE = dE; if (dN > maxN) maxN = dN
  } END {
    printf "against PROJ %-6s %6d points: max %9.3f mm (at %s), mean %8.3f mm\n", name, n, max, at, sum / n
    printf "  within 100 km of the meridian %5d points: max %9.3f mm, mean %8.3f mm\n", n1, max1, sum1 / n1
    printf "  largest difference of easting %.3f mm, of northing %.3f mm\n", maxE, maxN
  }'
}
echo "gkdxf-batch against PROJ $(cs2cs 2>&1 | sed -n 's/^Rel\. \([^,]*\),.*/\1/p'), grid step $step m, zones 5 and 6 to 200 km from the meridian"
report tmerc
report etmerc

[ -n "$plot" ] || exit 0
# Per zone and 2 km band of the distance from the meridian (east and west
# together): the band's start in km, the maximum and the mean difference in mm.
for zone in 5 6; do
  paste -d' ' "$work/grid$zone" "$work/gk$zone" "$work/tmerc$zone" | awk '{
    dE = ($3 - $5) * 1000; dN = ($4 - $6) * 1000
    d = sqrt(dE * dE + dN * dN)
    off = ($1 % 1000000) - 500000; if (off < 0) off = -off
    b = int(off / 2000); n[b]++; sum[b] += d; if (d > max[b]) max[b] = d
  } END {
    for (b = 0; b in n; b++) printf "%d %.9g %.9g\n", 2 * b, max[b], sum[b] / n[b]
  }' >"$work/bands$zone"
done
mkdir -p "$(dirname "$plot")"
gnuplot <<GNUPLOT
set terminal pngcairo size 960,600 font "DejaVu Sans,11"
set output "$plot"
set title "gkdxf against PROJ's exact transverse Mercator (cs2cs tmerc), grid step $step m"
set xlabel "distance from the zone's meridian (km), 2 km bands"
set ylabel "difference (mm)"
set logscale y
set format y "10^{%L}"
set grid xtics ytics mytics
set key top left
set xrange [0:200]
# The two zones lie symmetrically about 16 deg 30': zone 6's thin lines are
# drawn over zone 5's broad ones.
plot "$work/bands5" using 1:2 with lines lw 7 lc rgb "#9ecae1" title "zone 5, maximum", \
     "$work/bands5" using 1:3 with lines lw 7 lc rgb "#fdae6b" title "zone 5, mean", \
     "$work/bands6" using 1:2 with lines lw 2 lc rgb "#08519c" title "zone 6, maximum", \
     "$work/bands6" using 1:3 with lines lw 2 lc rgb "#a63603" title "zone 6, mean"
GNUPLOT
echo "plot: $plot"
