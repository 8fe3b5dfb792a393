#!/usr/bin/env bash
# Draws how the sweeps converge, as a PNG: each sweep's sum of corrections on
# a logarithmic axis, the tolerance that stops them, the rate at which the
# sums shrink in the late, geometric part of the run, and under it how far
# the sums stray from that geometric fit.
#
#   scripts/plot_convergence.sh [log.txt] [picture.png]
#
# log.txt is what aquifer2d writes to standard error; without it (or with -)
# the script runs the program itself: $AQUIFER2D, else
# build/release/aquifer2d, else aquifer2d on the PATH. The picture goes to
# picture.png, convergence.png by default, or with - to standard output (not
# a terminal). The tolerance that stopped the run is $AQUIFER2D_TOLERANCE,
# 0.0001 by default (aquifer2d's; aquifer2d-flow --log --tolerance T needs
# it said). A log that is not one whole run (sweeps 1..N without a gap, only
# the last sum below the tolerance) is refused with exit status 2.
set -euo pipefail
source "$(dirname "$0")/plot_common.sh"

input=${1:--}
plot_begin plot_convergence.sh "${2:-convergence.png}"
if [ "$input" = - ]; then
    program=$(plot_program aquifer2d AQUIFER2D)
    plot_run /dev/null "$scratch/log.txt" "$program"
    name="the log of $program"
else
    name=$input
    plot_check_input "$input"
    cp -- "$input" "$scratch/log.txt" || plot_fail "cannot read $input"
fi

# "IT:%4d  Sum. of Cor.%lf": the sweep and its sum, six decimals. The sums
# are compared as printed, in millionths: the run stops after the first sweep
# whose sum is below the tolerance (0.0001 is 100 millionths), and that sum
# may print as the tolerance itself (so may the two before it). The six
# decimals cannot show a tolerance finer than a millionth.
tolerance=${AQUIFER2D_TOLERANCE:-0.0001}
tolerance_units=$(awk -v t="$tolerance" 'BEGIN {
    if (t !~ /^([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ || t + 0 < 1e-6 || t + 0 > 1e6) exit 1
    print t * 1e6 }') ||
    plot_fail "AQUIFER2D_TOLERANCE=$tolerance is not a tolerance from 0.000001 to 1e6 that the log's six decimals can show"
verdict=$(awk -v tolerance_units="$tolerance_units" -v sums="$scratch/sums.txt" '
    function refuse(reason) { problem = reason; exit }
    { sub(/\r$/, "") }
    /^IT:/ {
        if ($0 !~ /^IT: *[0-9]+  Sum\. of Cor\.[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9]$/) {
            refuse("line " NR " is not a whole progress line: \"" substr($0, 1, 40) "\"")
        }
        number = $0; sub(/^IT: */, "", number); number += 0
        sum = $0; sub(/.*Cor\./, "", sum)
        units = sum; sub(/\./, "", units); units += 0
        if (number != sweeps + 1) {
            refuse(sweeps == 0 ? "the progress log starts at sweep " number ", not 1" \
                               : "sweep " number " follows sweep " sweeps ": the log has a gap")
        }
        if (sweeps > 0 && last_units < tolerance_units) {
            refuse("the sum of sweep " sweeps " is below the tolerance, yet the log goes on to sweep " number)
        }
        sweeps = number; last_units = units; last_sum = sum
        print number, sum > sums
    }
    END {
        if (problem != "") { print problem; exit }
        if (sweeps == 0) { print "it holds no progress log (lines \"IT:   1  Sum. of Cor.0.123456\")"; exit }
        if (last_units > tolerance_units) {
            print "it ends at sweep " sweeps " with a sum of " last_sum ", not below the tolerance: the log is cut short"
            exit
        }
        print "whole", sweeps
    }' "$scratch/log.txt")
case $verdict in
whole\ *) sweeps=${verdict#whole } ;;
*) plot_fail "$name: $verdict; no picture drawn" ;;
esac
[ "$sweeps" -ge 10 ] || plot_fail "$name: only $sweeps sweeps, too few to fit a rate to; no picture drawn"

cat >"$scratch/plot.gp" <<GNUPLOT
sums = "$scratch/sums.txt"
sweeps = $sweeps
tolerance = $tolerance
# The late half of the run, where the slowest mode alone is left and every
# sweep shrinks the sum by the same factor: a straight line on a log axis.
late = int(sweeps / 2)
log_rate = -0.002
offset = -1.0
set fit quiet nolog
fit [late:sweeps] offset + log_rate * x sums using 1:(\$2 > 0 ? log(\$2) : 1/0) via offset, log_rate
rate = exp(log_rate)
fitted(x) = exp(offset + log_rate * x)

set terminal pngcairo size 1000,800 font "DejaVu Sans,11"
set output "$scratch/picture.png"
set multiplot title sprintf("Convergence of the over-relaxed sweeps: %d sweeps to a sum below %g", sweeps, tolerance)
set lmargin 12
set rmargin 4
set xrange [0:sweeps * 1.02]
set grid xtics ytics mytics lc rgb "#dddddd"

# Above: the sums, and the fit drawn over the whole run, so that it shows
# where the run becomes geometric; it lies on the sums over the late half.
set origin 0, 0.32
set size 1, 0.63
set bmargin 1
set format x ""
set ylabel "sum of the absolute corrections\nof the sweep"
set logscale y
set format y "10^{%L}"
set yrange [tolerance / 2:10]
set key top right box opaque
set label 1 sprintf("late rate: each sweep multiplies the sum by %.5f (%.3f %% less)", rate, 100 * (1 - rate)) \
    at graph 0.4, graph 0.72 left
set label 2 sprintf("stop at sweep %d", sweeps) at sweeps, tolerance * 0.8 right offset -1, 0
plot sums using 1:2 with lines lw 5 lc rgb "#9ecae1" title "sum of corrections (as logged, 6 decimals)", \
     [0:sweeps] fitted(x) with lines lw 1.5 dt (8, 6) lc rgb "#08306b" \
         title sprintf("geometric fit over sweeps %d..%d, drawn over the whole run", late, sweeps), \
     tolerance with lines lw 1.5 lc rgb "#d95f02" title sprintf("tolerance %g", tolerance)

# Below: how far each sum lies from the fit. The steps at the end are the
# six printed decimals of sums near the tolerance.
unset label
unset logscale y
set origin 0, 0.02
set size 1, 0.32
set tmargin 0.5
set bmargin 3.5
set format x "%g"
set format y "%g"
set xlabel "sweep"
set ylabel "sum / fit - 1 (%)"
set yrange [-2:2]
set ytics 1
set key top right box opaque
plot sums using 1:(100 * (\$2 / fitted(\$1) - 1)) with lines lw 1.5 lc rgb "#08306b" \
         title "departure of the logged sums from the geometric fit", \
     0 with lines lw 1 lc rgb "#777777" notitle
unset multiplot
GNUPLOT
plot_gnuplot "$scratch/plot.gp"
plot_finish
