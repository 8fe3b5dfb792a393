#!/usr/bin/env bash
# Draws how the sweeps converge, as a PNG: each sweep's sum of corrections on
# a logarithmic axis, the tolerance that stops them, and the rate at which the
# sums shrink in the late, geometric part of the run.
#
#   scripts/plot_convergence.sh [log.txt] [picture.png]
#
# log.txt is what aquifer2d writes to standard error; without it (or with -)
# the script runs the program itself: $AQUIFER2D, else
# build/release/aquifer2d, else aquifer2d on the PATH. The picture goes to
# picture.png, convergence.png by default, or with - to standard output (not
# a terminal).
set -euo pipefail
source "$(dirname "$0")/plot_common.sh"

input=${1:--}
plot_begin plot_convergence.sh "${2:-convergence.png}"
if [ "$input" = - ]; then
    program=$(plot_program aquifer2d AQUIFER2D)
    plot_run /dev/null "$scratch/log.txt" "$program"
    input=$scratch/log.txt
fi
[ -r "$input" ] || plot_fail "cannot read $input"

# "IT:%4d  Sum. of Cor.%lf": the sweep and its sum.
awk '/^IT:/ { print substr($0, 4, 4) + 0, substr($0, 22) + 0 }' "$input" >"$scratch/sums.txt"
sweeps=$(wc -l <"$scratch/sums.txt")
[ "$sweeps" -gt 100 ] || plot_fail "$input holds no progress log"

gnuplot <<GNUPLOT
sums = "$scratch/sums.txt"
sweeps = $sweeps
tolerance = 0.0001
# The late part of the run, where the slowest mode alone is left and every
# sweep shrinks the sum by the same factor: a straight line on this axis.
late = 2000
log_rate = -0.002
offset = -1.0
set fit quiet nolog
fit [late:sweeps] offset + log_rate * x sums using 1:(log(\$2)) via offset, log_rate
rate = exp(log_rate)

set terminal pngcairo size 1000,600 font "DejaVu Sans,11"
set output "$scratch/picture.png"
set title sprintf("Convergence of the over-relaxed sweeps: %d sweeps to a sum below %g", sweeps, tolerance)
set xlabel "sweep"
set ylabel "sum of the absolute corrections of the sweep"
set logscale y
set format y "10^{%L}"
set xrange [0:sweeps * 1.02]
set yrange [5e-5:10]
set grid xtics ytics mytics lc rgb "#dddddd"
set key top right box opaque
set label 1 sprintf("late rate: each sweep multiplies the sum by %.5f (%.3f %% less)", rate, 100 * (1 - rate)) \
    at graph 0.4, graph 0.75 left
set label 2 sprintf("stop at sweep %d", sweeps) at sweeps, tolerance * 0.8 right offset -1, 0
plot sums using 1:2 with lines lw 2 lc rgb "#21908d" title "sum of corrections (as logged, 6 decimals)", \
     [late:sweeps] exp(offset + log_rate * x) with lines lw 1.5 dt 2 lc rgb "#440154" \
         title sprintf("geometric fit over sweeps %d..%d", late, sweeps), \
     tolerance with lines lw 1.5 lc rgb "#d95f02" title "tolerance 0.0001"
GNUPLOT
plot_finish
