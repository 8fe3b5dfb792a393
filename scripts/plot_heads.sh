#!/usr/bin/env bash
# Draws the head field of the cross-section as a PNG: the heads as a colour
# map, with labelled lines of equal head (equipotentials) over it.
#
#   scripts/plot_heads.sh [heads.txt] [picture.png]
#
# heads.txt is the bare matrix aquifer2d writes to standard output; without
# it (or with -) the script runs the program itself: $AQUIFER2D, else
# build/release/aquifer2d, else aquifer2d on the PATH. The picture goes to
# picture.png, heads.png by default.
set -euo pipefail

if ! command -v gnuplot >/dev/null 2>&1; then
    echo "plot_heads.sh: gnuplot is needed; install it with: sudo apt-get install gnuplot-nox" >&2
    exit 2
fi

input=${1:--}
picture=${2:-heads.png}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if [ "$input" = - ]; then
    here=$(cd "$(dirname "$0")/.." && pwd)
    program=${AQUIFER2D:-}
    [ -n "$program" ] || { [ -x "$here/build/release/aquifer2d" ] && program=$here/build/release/aquifer2d; } ||
        program=$(command -v aquifer2d) || {
        echo "plot_heads.sh: no aquifer2d to run; build it or set AQUIFER2D" >&2
        exit 2
    }
    "$program" >"$scratch/heads.txt" 2>/dev/null
    input=$scratch/heads.txt
fi

gnuplot <<GNUPLOT
heads = "$input"
set terminal pngcairo size 1400,520 font "DejaVu Sans,11"
set output "$picture"

# The equipotentials, traced once into a table of line segments.
set contour base
set cntrparam levels incremental 0.05, 0.05, 0.95
unset surface
set table "$scratch/contours.txt"
splot heads matrix using (\$1 + 1):2:3 with lines notitle
unset table
unset contour

set title "Steady-state hydraulic head in the cross-section (kx = 100 ky)"
set xlabel "column"
set ylabel "row (0 = prescribed top, 10 = ghost row under the base)"
set cblabel "head"
set xrange [0.5:100.5]
set yrange [10.5:-0.5]
set xtics 10
set ytics 1
set palette rgbformulae 33,13,10
set cbrange [0:1]
set key off

plot heads matrix using (\$1 + 1):2:3 with image, \
     "$scratch/contours.txt" with lines lc rgb "black" lw 1, \
     "$scratch/contours.txt" every 40::6 using 1:2:(sprintf("%.2f", \$3)) with labels font ",9" tc rgb "black" boxed
GNUPLOT
echo "plot_heads.sh: wrote $picture"
