#!/usr/bin/env bash
# Draws the flow net of the cross-section as a PNG: equipotentials and flow
# lines over the heads, in the transformed section. With kx = 100 ky the flow
# lines cross the equipotentials at right angles only when depth is drawn
# stretched by sqrt(kx / ky) = 10, so that is how the section is drawn.
#
#   scripts/plot_flow_net.sh [field.txt] [picture.png]
#
# field.txt is what `aquifer2d-flow --field` writes; without it (or with -)
# the script runs the program itself: $AQUIFER2D_FLOW, else
# build/release/aquifer2d-flow, else aquifer2d-flow on the PATH. The picture
# goes to picture.png, flow_net.png by default, or with - to standard output
# (not a terminal).
set -euo pipefail
source "$(dirname "$0")/plot_common.sh"

input=${1:--}
plot_begin plot_flow_net.sh "${2:-flow_net.png}"
if [ "$input" = - ]; then
    program=$(plot_program aquifer2d-flow AQUIFER2D_FLOW)
    plot_run "$scratch/field.txt" "$scratch/errors.txt" "$program" --field
    input=$scratch/field.txt
fi
[ -r "$input" ] || plot_fail "cannot read $input"

# The hinge from the top row's vertical flux (row 0 of the cells, column 7),
# by linear interpolation between the column centres where it changes sign.
hinge=$(awk '!/^#/ && NF == 8 && $2 == 0 {
                 if (seen && (last < 0) != ($7 < 0)) { printf "%.6f\n", x + last / (last - $7); exit }
                 seen = 1; last = $7; x = $3 }' "$input")
[ -n "$hinge" ] || plot_fail "no sign change of the top flux in $input"

gnuplot <<GNUPLOT
field = "$input"
hinge = $hinge
bands = 10

# The flow between the left side (stream function 0) and the hinge, where
# the stream function reaches its least value, is the whole discharge.
stats field index 1 using 8 nooutput name "psi"
discharge = -psi_min
band = discharge / bands

# Equipotentials and flow lines, traced once into tables of line segments.
set contour base
unset surface
set cntrparam linear
set table "$scratch/equipotentials.txt"
set cntrparam levels incremental 0.05, 0.05, 0.951
splot field index 0 using 3:4:5 with lines notitle
unset table
set table "$scratch/flow_lines.txt"
set cntrparam levels incremental -discharge + band, band, -band / 2
splot field index 1 using 3:4:8 with lines notitle
unset table
unset contour

# One label per equipotential of a tenth, at the middle point of its line.
system("awk '/^# Contour/ { level = \$NF } /^\$/ { if (n) print x[int((n + 1) / 2)], y[int((n + 1) / 2)], level; n = 0; next } !/^#/ && NF >= 3 { n++; x[n] = \$1; y[n] = \$2 } END { if (n) print x[int((n + 1) / 2)], y[int((n + 1) / 2)], level }' '$scratch/equipotentials.txt' | awk '(\$3 * 100 + 0.5) % 10 < 1' > '$scratch/labels.txt'")

set terminal pngcairo size 1100,1040 font "DejaVu Sans,11"
set output "$scratch/picture.png"
set title "Flow net of the cross-section, kx = 100 ky: the transformed section, depth drawn 10 times exaggerated" offset 0,2.5
set xlabel "x (column)"
set ylabel "depth, true units (drawn 10 times exaggerated)"
set cblabel "head"
set xrange [0.5:100.5]
set yrange [9.5:0]
set size ratio 0.95
set xtics 10 out nomirror
set ytics 1 out nomirror
set ytics add ("9.5" 9.5)
set cbrange [0:1]
set cbtics 0.1
# A perceptually uniform map, dark to light as the head rises.
set palette defined (0 "#440154", 0.125 "#472c7a", 0.25 "#3b518b", 0.375 "#2c718e", 0.5 "#21908d", \
                     0.625 "#27ad81", 0.75 "#5cc863", 0.875 "#aadc32", 1 "#fde725")
set style textbox opaque fillcolor rgb "white" noborder margins 1.5, 0.8
# A mid-grey key, so that both kinds of line show on it.
set key outside bottom center horizontal samplen 3 spacing 1.2 opaque fc rgb "#8c8c8c" box lc rgb "#8c8c8c"

# The top: where water leaves and where it enters, and the hinge between.
set arrow 1 from 0.5, 0 to hinge, 0 nohead lw 6 lc rgb "#d95f02" front
set arrow 2 from hinge, 0 to 100.5, 0 nohead lw 6 lc rgb "#1b9e77" front
set arrow 3 from hinge, graph 1 to hinge, graph 1.035 nohead lw 1.5 lc rgb "black" front
set label 1 "discharge: water leaves the aquifer" at (0.5 + hinge) / 2, graph 1.02 center tc rgb "#d95f02"
set label 2 "recharge: water enters the aquifer" at (hinge + 100.5) / 2, graph 1.02 center tc rgb "#1b9e77"
set label 3 sprintf("hinge x = %.2f", hinge) at hinge, graph 1.055 center

plot field index 0 using 3:4:5 with image notitle, \
     "$scratch/flow_lines.txt" with lines lc rgb "white" lw 2 \
         title sprintf("flow lines: %d bands of equal flow, %.3f each", bands, band), \
     "$scratch/equipotentials.txt" with lines lc rgb "black" lw 1 dt 2 title "equipotentials, every 0.05 of head", \
     "$scratch/labels.txt" using 1:2:(sprintf("%.1f", \$3)) with labels boxed font ",9" notitle
GNUPLOT
plot_finish
