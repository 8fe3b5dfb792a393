#!/usr/bin/env bash
# Draws the flow net of the cross-section as a PNG: equipotentials and flow
# lines over the heads, in the transformed section. With kx > ky the flow
# lines cross the equipotentials at right angles only when depth is drawn
# stretched by sqrt(kx / ky); the medium is then isotropic with
# K' = sqrt(kx ky), and the net is drawn in curvilinear squares: flow lines
# every dPsi = K' dh of stream function, equipotentials every dh of head.
#
#   scripts/plot_flow_net.sh [field.txt] [picture.png]
#
# field.txt is what `aquifer2d-flow --field` writes; without it (or with -)
# the script runs the program itself: $AQUIFER2D_FLOW, else
# build/release/aquifer2d-flow, else aquifer2d-flow on the PATH. The picture
# goes to picture.png, flow_net.png by default, or with - to standard output
# (not a terminal). The size of the section, its spacings and kx and ky are
# read from the field itself; a field that is not whole (every cell of each
# row, then every corner of each row, each row ended by a blank line) is
# refused with exit status 2.
set -euo pipefail
source "$(dirname "$0")/plot_common.sh"

input=${1:--}
plot_begin plot_flow_net.sh "${2:-flow_net.png}"
field=$scratch/field.txt
if [ "$input" = - ]; then
    program=$(plot_program aquifer2d-flow AQUIFER2D_FLOW)
    plot_run "$field" "$scratch/errors.txt" "$program" --field
    name="the field of $program"
else
    plot_check_input "$input"
    cp -- "$input" "$field" || plot_fail "cannot read $input"
    name=$input
fi

# Checks the field and derives from it what the picture needs:
#  heads.txt   the heads on a grid that reaches the boundaries: the cells'
#              centres, and the sides and the base, where no flow means the
#              head of the edge cell (its mirror image across the face);
#  stream.txt  the stream function on the corners, and at the top: continued
#              there linearly from the first two rows of corners, so that
#              each flow line reaches the top in the direction it runs (the
#              sides stay 0, and the flow between two points of the top is
#              that through the top face under them, to the change of the
#              flow along the half row);
#  image.txt   the heads interpolated bilinearly onto pixels that are square
#              in the drawn section;
# and prints shell assignments of the section's size, kx and ky (from the
# fluxes and heads: kx from a row's head difference, ky from the top's), the
# head range, the discharge and the recharge, the extremes of the stream
# function, the hinges and the segments of the top between them; or one line
# that says what is wrong.
derived=$(awk -v heads="$scratch/heads.txt" -v stream="$scratch/stream.txt" -v image="$scratch/image.txt" '
    function refuse(reason) { problem = reason; exit }
    function number(text) { return text ~ /^-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
    function nan(text) { return text ~ /^-?nan$/ }
    function where() { return "line " NR ", " (block == 0 ? "cell" : "corner") " row " rows_done + 1 "," }
    function abs(v) { return v < 0 ? -v : v }
    # The ends of the interval of the sorted a[0..n-1] that holds v.
    function bracket(a, n, v,    k) {
        for (k = 0; k < n - 2 && a[k + 1] < v; ++k) {}
        return k
    }
    # Counters start at the number 0: as subscripts, unset ones would be "".
    BEGIN { block = 0; rows_done = 0; points = 0; blanks = 0 }
    { sub(/\r$/, "") }
    NR == 1 {
        if ($0 != "# column row x depth head flux_x flux_z stream_function") {
            refuse("line 1 is not the header of aquifer2d-flow --field")
        }
        next
    }
    /^$/ {
        if (points > 0) {
            expected = block == 0 ? columns : columns + 1
            if (block == 0 && rows_done == 0) { columns = points; expected = points }
            if (points != expected) {
                refuse(where() " ends the row after " points " points, not " expected)
            }
            ++rows_done; points = 0; blanks = 1
        } else if (block == 0 && blanks == 1 && rows_done > 0) {
            block = 1; rows = rows_done; rows_done = 0; blanks = 2
        } else {
            refuse("line " NR " is a blank line out of place")
        }
        next
    }
    {
        blanks = 0
        if (block == 1 && rows_done >= rows) { refuse("line " NR " follows the last row of corners") }
        if (NF != 8) { refuse(where() " has " NF " fields, not 8: it is not a whole line") }
        if (block == 0) {
            for (f = 1; f <= 7; ++f) if (!number($f)) refuse(where() " field " f " is not a number: " $f)
            if (!nan($8)) { refuse(where() " has a stream function, which only corners have") }
            if (rows_done == 0 && points == 0) { first_column = $1; first_row = $2 }
            if ($1 != first_column + points || $2 != first_row + rows_done) {
                refuse(where() " is cell (" $2 ", " $1 "), not (" first_row + rows_done ", " first_column + points ")")
            }
            if (rows_done == 0) { x[points] = $3 }
            if (points == 0) { depth[rows_done] = $4 }
            h[rows_done, points] = $5; flux_x[rows_done, points] = $6; flux_z[rows_done, points] = $7
        } else {
            if (!number($8)) { refuse(where() " field 8 is not a number: " $8) }
            for (f = 1; f <= 4; ++f) if (!number($f)) refuse(where() " field " f " is not a number: " $f)
            if ($1 != first_column - 0.5 + points || $2 != first_row + rows_done + 0.5) {
                refuse(where() " is corner (" $2 ", " $1 "), not (" first_row + rows_done + 0.5 ", " \
                       first_column - 0.5 + points ")")
            }
            if (rows_done == 0) { corner_x[points] = $3 }
            if (points == 0) { corner_depth[rows_done] = $4 }
            psi[rows_done, points] = $8
        }
        ++points
    }
    END {
        if (problem != "") { print problem; exit }
        if (NR == 0) { print "it is empty"; exit }
        if (block == 0) {
            print "it ends at " where() " before the corners: it is cut short"; exit
        }
        if (points > 0) {
            print "it ends inside corner row " rows_done + 1 " of " rows ", after " points " of " columns + 1 \
                  " corners: it is cut short"
            exit
        }
        if (rows_done != rows) {
            print "it ends after " rows_done " of " rows " rows of corners: it is cut short"; exit
        }
        if (rows < 2 || columns < 3) { print "the section is too small to draw (" rows " by " columns ")"; exit }

        # kx and ky, each from the largest head difference it acts on.
        best = 0
        for (i = 0; i < rows; ++i) for (j = 1; j < columns - 1; ++j) {
            difference = h[i, j - 1] - h[i, j + 1]
            if (abs(difference) > best) { best = abs(difference); kx = flux_x[i, j] * (x[j + 1] - x[j - 1]) / difference }
        }
        if (best == 0) { print "its heads do not vary along a row: no flow to draw"; exit }
        best = 0
        for (j = 0; j < columns; ++j) {
            difference = h[0, j] - h[1, j]
            if (abs(difference) > best) { best = abs(difference); ky = flux_z[0, j] * (depth[1] - depth[0]) / difference }
        }
        if (best == 0 || kx <= 0 || ky <= 0) { print "its heads and fluxes give no positive kx and ky"; exit }

        left = corner_x[0]; right = corner_x[columns]; top = depth[0]; base = corner_depth[rows - 1]
        head_min = head_max = h[0, 0]
        for (i = 0; i < rows; ++i) for (j = 0; j < columns; ++j) {
            if (h[i, j] < head_min) head_min = h[i, j]
            if (h[i, j] > head_max) head_max = h[i, j]
        }
        # What the top exchanges, cell by cell (the steps along the first row of
        # corners of the stream function): the discharge and the recharge, each the
        # sum of one sign; the extremes of the stream function, which bound the
        # flow lines; and the hinges as the budget finds them, from one sign to
        # the other or to zero (a run of zeros counts once), that cut the top
        # into segments, each of the sign of its first cell that has flow.
        psi_min = psi_max = 0; discharge = recharge = 0
        for (j = 1; j <= columns; ++j) {
            step = psi[0, j] - psi[0, j - 1]
            if (step < 0) discharge -= step; else recharge += step
            if (psi[0, j] < psi_min) psi_min = psi[0, j]
            if (psi[0, j] > psi_max) psi_max = psi[0, j]
        }
        hinge_count = 0; hinges = ""; segments = ""; start = left
        for (j = 0; j < columns; ++j) {
            here = flux_z[0, j]
            if (j < columns - 1) {
                next_flux = flux_z[0, j + 1]
                is_hinge = (here < 0 && next_flux >= 0) || (here > 0 && next_flux <= 0)
            } else {
                is_hinge = 0
            }
            if (here != 0 && sign == "") sign = here < 0 ? "discharge" : "recharge"
            if (is_hinge || j == columns - 1) {
                end = is_hinge ? x[j] + (x[j + 1] - x[j]) * here / (here - next_flux) : right
                segments = segments sprintf(" %.17g:%.17g:%s", start, end, sign == "" ? "none" : sign)
                start = end; sign = ""
            }
            if (is_hinge) { ++hinge_count; hinges = hinges sprintf(" %.17g", end) }
        }

        # The heads out to the faces: a column at each side, a row at the base.
        n_x = columns + 2; n_d = rows + 1
        grid_x[0] = left; grid_x[n_x - 1] = right
        for (j = 0; j < columns; ++j) grid_x[j + 1] = x[j]
        for (i = 0; i < rows; ++i) grid_d[i] = depth[i]
        grid_d[rows] = base
        for (i = 0; i < n_d; ++i) {
            for (k = 0; k < n_x; ++k) {
                row = i < rows ? i : rows - 1
                column = k == 0 ? 0 : k == n_x - 1 ? columns - 1 : k - 1
                g[i, k] = h[row, column]
                printf "%.17g %.17g %.17g\n", grid_x[k], grid_d[i], g[i, k] > heads
            }
            print "" > heads
        }
        reach = (corner_depth[0] - top) / (corner_depth[1] - corner_depth[0])
        for (i = -1; i < rows; ++i) {
            for (j = 0; j <= columns; ++j) {
                value = i >= 0 ? psi[i, j] : psi[0, j] + (psi[0, j] - psi[1, j]) * reach
                printf "%.17g %.17g %.17g\n", corner_x[j], i < 0 ? top : corner_depth[i], value > stream
            }
            print "" > stream
        }

        stretch = sqrt(kx / ky)
        pixels_x = 4 * columns < 800 ? 4 * columns : 800
        pixel = (right - left) / pixels_x
        pixels_d = int((base - top) * stretch / pixel + 0.5)
        if (pixels_d < 1) pixels_d = 1
        pixel_d = (base - top) / pixels_d
        for (p = 0; p < pixels_x; ++p) {
            px[p] = left + (p + 0.5) * pixel
            kx_at[p] = bracket(grid_x, n_x, px[p])
            tx[p] = (px[p] - grid_x[kx_at[p]]) / (grid_x[kx_at[p] + 1] - grid_x[kx_at[p]])
        }
        for (q = 0; q < pixels_d; ++q) {
            pd = top + (q + 0.5) * pixel_d
            i = bracket(grid_d, n_d, pd)
            td = (pd - grid_d[i]) / (grid_d[i + 1] - grid_d[i])
            for (p = 0; p < pixels_x; ++p) {
                k = kx_at[p]; t = tx[p]
                value = (1 - td) * ((1 - t) * g[i, k] + t * g[i, k + 1]) + td * ((1 - t) * g[i + 1, k] + t * g[i + 1, k + 1])
                printf "%.6g %.6g %.6g\n", px[p], pd, value > image
            }
            print "" > image
        }
        printf "columns=%d rows=%d dx=%.17g kx=%.17g ky=%.17g left=%.17g right=%.17g top=%.17g base=%.17g ", \
               columns, rows, (x[columns - 1] - x[0]) / (columns - 1), kx, ky, left, right, top, base
        printf "head_min=%.17g head_max=%.17g discharge=%.17g recharge=%.17g psi_min=%.17g psi_max=%.17g ", \
               head_min, head_max, discharge, recharge, psi_min, psi_max
        printf "hinge_count=%d hinges=\"%s\" segments=\"%s\"\n", hinge_count, substr(hinges, 2), substr(segments, 2)
    }' "$field")
case $derived in
columns=*) eval "$derived" ;;
*) plot_fail "$name: $derived; no picture drawn" ;;
esac
[ "$hinge_count" -gt 0 ] || plot_fail "$name: the flow through the top keeps one sign, so there is no flow net to draw"

# The intervals of the squares: dh a round number near a twentieth of the head
# range, dPsi = K' dh; round steps for the tics, about ten along x and down the
# depth; and the flow lines, every nonzero multiple of dPsi the stream function
# passes (0 is the sides and the base), both signs when flow systems turn both
# ways.
read -r dh dpsi x_step depth_step flow_levels <<<"$(awk -v range="$head_max - $head_min" -v kx="$kx" -v ky="$ky" \
    -v width="$right - $left" -v height="$base - $top" -v psi_min="$psi_min" -v psi_max="$psi_max" '
    function round_number(step,    unit, m) {
        unit = 10 ^ int(log(step) / log(10) - (step < 1)); m = step / unit
        return (m < 1.5 ? 1 : m < 2.25 ? 2 : m < 3.5 ? 2.5 : m < 7.5 ? 5 : 10) * unit
    }
    function difference(text,    r) { split(text, r, " - "); return r[1] - r[2] }
    BEGIN {
        dh = round_number(difference(range) / 20)
        dpsi = sqrt(kx * ky) * dh
        levels = ""
        for (k = -1; k * dpsi > psi_min + dpsi / 1000; --k) levels = sprintf("%.17g", k * dpsi) (levels == "" ? "" : ",") levels
        for (k = 1; k * dpsi < psi_max - dpsi / 1000; ++k) levels = levels (levels == "" ? "" : ",") sprintf("%.17g", k * dpsi)
        printf "%.17g %.17g %.17g %.17g %s\n", dh, dpsi,
               round_number(difference(width) / 10), round_number(difference(height) / 10), levels == "" ? "none" : levels
    }')"

# First pass: the equipotentials and the flow lines, traced into tables.
cat >"$scratch/trace.gp" <<GNUPLOT
dh = $dh
dpsi = $dpsi
set contour base
unset surface
set cntrparam linear
set table "$scratch/equipotentials.txt"
set cntrparam levels incremental (floor($head_min / dh) + 1) * dh, dh, $head_max - dh / 1000
splot "$scratch/heads.txt" using 1:2:3 with lines notitle
unset table
GNUPLOT
# A section with less flow than one channel has no flow line to trace.
if [ "$flow_levels" != none ]; then
    cat >>"$scratch/trace.gp" <<GNUPLOT
set table "$scratch/flow_lines.txt"
set cntrparam levels discrete $flow_levels
splot "$scratch/stream.txt" using 1:2:3 with lines notitle
unset table
GNUPLOT
else
    : >"$scratch/flow_lines.txt"
fi
plot_gnuplot "$scratch/trace.gp"

# Where the lines are marked: a label of the head at the middle of the
# longest piece of every other equipotential; and arrows on every piece of a
# flow line long enough to carry one (a level of the stream function is a line
# in each flow system it passes), pointing down the head: two, a quarter and
# three quarters along it as drawn, or one at the middle of a short piece.
awk -v heads="$scratch/heads.txt" -v stretch="$(awk -v a="$kx" -v b="$ky" 'BEGIN { print sqrt(a / b) }')" \
    -v dh="$dh" -v top="$top" -v labels="$scratch/labels.txt" -v arrows="$scratch/arrows.txt" -v arrow_length="$(awk -v w="$right - $left" \
    'BEGIN { split(w, r, " - "); print (r[1] - r[2]) / 40 }')" '
    function head_at(px, pd,    i, k, t, td) {
        for (k = 0; k < n_x - 2 && gx[k + 1] < px; ++k) {}
        for (i = 0; i < n_d - 2 && gd[i + 1] < pd; ++i) {}
        t = (px - gx[k]) / (gx[k + 1] - gx[k]); td = (pd - gd[i]) / (gd[i + 1] - gd[i])
        return (1 - td) * ((1 - t) * g[i, k] + t * g[i, k + 1]) + td * ((1 - t) * g[i + 1, k] + t * g[i + 1, k + 1])
    }
    # The point a fraction f along the piece as drawn, and the direction there.
    function along(f,    target, k, t) {
        target = f * arc[n]
        for (k = 2; k < n && arc[k] < target; ++k) {}
        t = arc[k] > arc[k - 1] ? (target - arc[k - 1]) / (arc[k] - arc[k - 1]) : 0
        at_x = x[k - 1] + t * (x[k] - x[k - 1]); at_d = d[k - 1] + t * (d[k] - d[k - 1])
        to_x = x[k] - x[k - 1]; to_d = d[k] - d[k - 1]
    }
    function arrow(f,    norm) {
        along(f)
        # Down the head: the far end of the segment lower than the near one.
        if (head_at(at_x + to_x / 2, at_d + to_d / 2) > head_at(at_x - to_x / 2, at_d - to_d / 2)) {
            to_x = -to_x; to_d = -to_d
        }
        norm = sqrt(to_x * to_x + (to_d * stretch) ^ 2)
        if (norm == 0) return
        to_x *= arrow_length / norm; to_d *= arrow_length / norm
        marks = marks sprintf("%.6g %.6g %.6g %.6g\n", at_x - to_x / 2, at_d - to_d / 2, to_x, to_d)
    }
    # The label at the middle, or nearer an end where the middle would cover
    # the bar along the top (within about the height of a label, drawn); none
    # on a piece that keeps to the top.
    function label(    c, f) {
        split("0.5 0.35 0.65 0.2 0.8", f, " ")
        for (c = 1; c <= 5; ++c) {
            along(f[c])
            if ((at_d - top) * stretch > 0.6 * arrow_length) { marks = sprintf("%.6g %.6g %s\n", at_x, at_d, level); return }
        }
    }
    function close_piece() {
        if (n > 1 && is_equipotential && arc[n] > longest[level_key]) {
            longest[level_key] = arc[n]; marks = ""
            if (int(level / dh + 0.5) % 2 == 0) label()
            mark[level_key] = marks
        } else if (n > 1 && !is_equipotential && arc[n] > 3 * arrow_length) {
            marks = ""
            if (arc[n] > 12 * arrow_length) { arrow(0.25); arrow(0.75) } else { arrow(0.5) }
            flow_marks = flow_marks marks
        }
        n = 0
    }
    # Counters start at the number 0: as subscripts, unset ones would be "",
    # and the top row of heads would be lost.
    BEGIN { n_x = 0; n_d = 0 }
    FILENAME == heads {
        if (NF < 3) { if (columns_seen) columns_done = 1; if (row_points) ++n_d; row_points = 0; next }
        if (!columns_done) { gx[n_x++] = $1; columns_seen = 1 }
        if (row_points == 0) gd[n_d] = $2
        g[n_d, row_points++] = $3
        next
    }
    /^# Contour/ { close_piece(); level = $NF; is_equipotential = FILENAME == ARGV[2]; level_key = FILENAME SUBSEP level; next }
    /^#/ { next }
    NF < 3 { close_piece(); next }
    {
        n++; x[n] = $1; d[n] = $2
        arc[n] = n == 1 ? 0 : arc[n - 1] + sqrt((x[n] - x[n - 1]) ^ 2 + ((d[n] - d[n - 1]) * stretch) ^ 2)
    }
    END {
        close_piece()
        for (key in mark) printf "%s", mark[key] > labels
        printf "%s", flow_marks > arrows
    }' "$scratch/heads.txt" "$scratch/equipotentials.txt" "$scratch/flow_lines.txt"

# gnuplot warns of a file with nothing to draw, as when a section has less
# flow than one channel: such a layer is left out.
layer() {
    local file=$1
    shift
    if grep -q '^ *[-0-9.]' "$file" 2>/dev/null; then
        printf ', \\\n     "%s" %s' "$file" "$*"
    fi
}
layers=$(
    layer "$scratch/flow_lines.txt" 'with lines lc rgb "black" lw 2 \
         title sprintf("flow lines, ΔΨ = K′ Δh = %g of flow apart: n_f = %.2f channels (%s)", \
                       dpsi, channels, hinges == 1 ? "the last, at the hinge, a part of one" : \
                       "the innermost of each flow system a part of one")'
    layer "$scratch/arrows.txt" 'using 1:2:3:4 with vectors filled head size screen 0.013, 22 lw 2 lc rgb "black" \
         title "direction of flow"'
    layer "$scratch/equipotentials.txt" 'with lines lc rgb "#6a1b9a" lw 1.5 dt (7, 4) \
         title sprintf("equipotentials, Δh = %g of head apart: n_d = %.3f head drops over H = %g", dh, drops, head_range)'
    layer "$scratch/labels.txt" 'using 1:2:(sprintf("%g", $3)) with labels boxed font ",9" notitle'
)

# Along the top, over the picture's edge: where water leaves and where it
# enters, a segment of the bar between two hinges each, and a tick at every
# hinge. One hinge is named over its tick and the two words are written over
# their segments; several are named by their x alone, in small labels turned
# upright, and when a segment is too narrow for its words they go to the key.
top_words_in_key=$(awk -v segments="$segments" -v width="$right - $left" 'BEGIN {
    split(width, r, " - "); n = split(segments, segment, " ")
    for (s = 1; s <= n; ++s) { split(segment[s], part, ":"); if (part[2] - part[1] < 0.35 * (r[1] - r[2])) narrow = 1 }
    print narrow ? 1 : 0
}')
awk -v segments="$segments" -v hinges="$hinges" -v words_in_key="$top_words_in_key" -v left="$left" -v right="$right" '
    BEGIN {
        colour["discharge"] = "#d95f02"; colour["recharge"] = "#1b7837"; colour["none"] = "#8c8c8c"
        word["discharge"] = "discharge: water leaves the aquifer"; word["recharge"] = "recharge: water enters the aquifer"
        print "set clip two"
        n = split(segments, segment, " ")
        for (s = 1; s <= n; ++s) {
            split(segment[s], part, ":")
            printf "set arrow %d from %s, graph 1 to %s, graph 1 nohead lw 9 lc rgb \"%s\" front\n", s, part[1], part[2], colour[part[3]]
            if (!words_in_key && part[3] in word) {
                printf "set label %d \"%s\" at (%s + %s) / 2, graph 1 center offset 0, 1.3 tc rgb \"%s\"\n", \
                       s + 1000, word[part[3]], part[1], part[2], colour[part[3]]
            }
        }
        m = split(hinges, hinge, " ")
        # Upright labels closer than their height are spread apart, in
        # order, and kept within the section; each tick stays at its hinge.
        gap = 0.014 * (right - left)
        for (k = 1; k <= m; ++k) at[k] = k > 1 && hinge[k] < at[k - 1] + gap ? at[k - 1] + gap : hinge[k]
        for (k = m; k >= 1; --k) {
            limit = k == m ? right : at[k + 1] - gap
            if (at[k] > limit) at[k] = limit
        }
        for (k = 1; k <= m; ++k) {
            if (m == 1) {
                printf "set label %d sprintf(\"hinge x = %%.2f\", %s) at %s, graph 1 center offset 0, 2.7\n", 2000 + k, hinge[k], hinge[k]
                printf "set label %d \"|\" at %s, graph 1 center offset 0, 1.3 font \",14\"\n", 3000 + k, hinge[k]
            } else {
                printf "set label %d sprintf(\"%%.2f\", %s) at %.17g, graph 1 left rotate by 90 offset 0.4, 2.2 font \",8\"\n", \
                       2000 + k, hinge[k], at[k]
                printf "set label %d \"|\" at %s, graph 1 center offset 0, 1.2 font \",12\"\n", 3000 + k, hinge[k]
            }
        }
    }' >"$scratch/top.gp"
top_key=
if [ "$top_words_in_key" = 1 ]; then
    top_key=', \
     NaN with lines lw 9 lc rgb "#d95f02" title "discharge along the top: water leaves the aquifer", \
     NaN with lines lw 9 lc rgb "#1b7837" title "recharge along the top: water enters the aquifer"'
fi
if [ "$hinge_count" -gt 1 ]; then
    top_key="$top_key"', \
     NaN with points pt -1 title sprintf("the %d hinge lines, where the flow through the top turns: their x over the ticks", hinges)'
fi

# Second pass: the picture.
cat >"$scratch/plot.gp" <<GNUPLOT
set encoding utf8
kx = $kx
ky = $ky
stretch = sqrt(kx / ky)
conductivity = sqrt(kx * ky)
dh = $dh
dpsi = $dpsi
head_range = $head_max - $head_min
discharge = $discharge
channels = discharge / dpsi
hinges = $hinge_count
drops = head_range / dh
left = $left
right = $right
dx = $dx
top = $top
base = $base

# 1100 by 1040 pixels for a section drawn 0.95 as deep as it is wide, as
# today's; a shallower one gets a lower picture, the same room around it.
ratio = (base - top) * stretch / (right - left)
# The words of the top bar in the key add a line each to it, as the hinges'
# line does, and their upright labels need a little room above.
above = hinges > 1 ? 30 : 0
below = 22 * ($top_words_in_key ? (hinges > 1 ? 3 : 2) : 0)
height = (ratio >= 0.95 ? 1040 : int(1040 - (0.95 - ratio) * 765)) + above + below
set terminal pngcairo size 1100,height font "DejaVu Sans,11"
set output "$scratch/picture.png"
set tmargin at screen 1 - (130.0 + above) / height
set bmargin at screen (182.0 + below) / height
set title sprintf("Flow net of the cross-section, kx = %g ky, in squares: the transformed section,\n" . \
                  "depth drawn √(kx/ky) = %g times exaggerated, where K′ = √(kx ky) = %g", kx / ky, stretch, conductivity) \
    offset 0, 3.4
set xlabel dx == 1 ? "x (column)" : sprintf("x, true units (column j at x = 0.5 + (j - 0.5) dx, dx = %g)", dx)
set ylabel sprintf("depth, true units (drawn %g times exaggerated)", stretch)
set cblabel "head (dimensionless)"
set xrange [left:right]
set yrange [base:top]
set size ratio ratio
set xtics $x_step out nomirror
set ytics $depth_step out nomirror
set cbrange [$head_min:$head_max]
set cbtics 2 * dh
# Light colours, diverging about the middle head, so that the dark lines show
# everywhere: blue where the head is low (water leaves), red where it is high.
set palette defined (0 "#4f8fc6", 0.25 "#a9cbe6", 0.5 "#f5f5f5", 0.75 "#f2b39b", 1 "#d6604d")
set style textbox opaque fillcolor rgb "white" noborder margins 1.5, 0.8
set key at screen 0.5, screen 0.012 center bottom vertical samplen 4 spacing 1.3 box lc rgb "#8c8c8c"

$(cat "$scratch/top.gp")
set label 4 sprintf("base: no flow, depth %g", base) at (left + right) / 2, base center offset 0, 0.7 \
    tc rgb "#555555" front

plot "$scratch/image.txt" using 1:2:3 with image notitle$layers$top_key, \
     NaN with points pt -1 \
         title sprintf("shape factor n_f / n_d = %.4f:  Q = K′ H n_f / n_d = %.4f, the flow through the top", \
                       channels / drops, conductivity * head_range * channels / drops)
GNUPLOT
plot_gnuplot "$scratch/plot.gp"
# The hinges as the picture labels them, to be checked against the budget.
plot_finish "$(awk -v hinges="$hinges" 'BEGIN {
    n = split(hinges, hinge, " ")
    for (k = 1; k <= n; ++k) text = text sprintf("%s %.2f", k == 1 ? "" : ",", hinge[k])
    printf ": the hinge line%s at x =%s", n == 1 ? "" : "s", text
}')"
