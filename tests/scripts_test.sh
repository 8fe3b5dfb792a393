#!/usr/bin/env bash
# The plot scripts and the man page's plot as a user runs them: a whole input
# is drawn; an input cut short or out of order is refused with exit status 2
# and a message that names it; a destination that is not a regular file, or
# is write-protected, is refused and left as it was; and no run leaves a file
# behind, in the destination's folder or in the scratch folder.
#
#   tests/scripts_test.sh <source dir> <aquifer2d> <aquifer2d-flow> <work dir>
#
# Everything is made in a fresh folder under <work dir> and removed at the
# end. Exits 77 (skipped) without gnuplot.
set -euo pipefail
if ! command -v gnuplot >/dev/null 2>&1; then
    echo "skipped: no gnuplot to draw with (apt-get install gnuplot-nox)"
    exit 77
fi
source_dir=$(realpath "$1") aquifer2d=$(realpath "$2") aquifer2d_flow=$(realpath "$3") work_parent=$4
# Every run of a program, a plot script or the man page's example is
# bounded: a solver that never converges fails here in seconds, not after
# filling the disk with its log. No file may pass 4 MiB, twice the largest
# that is written (the flow net's pixels of the default section).
most_output_kib=4096
source "$(dirname "$0")/expect.sh"
mkdir -p "$work_parent"
work=$(mktemp -d "$(cd "$work_parent" && pwd)/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL $case_name: $*"
    failures=$((failures + 1))
}

# The inputs: a whole log and field, and the ways they are found cut short
# or out of order.
inputs=$work/inputs
mkdir "$inputs"
# Made by the programs, each bounded, the sweeps too where they can be (the
# default section stops at sweep 4084, at the finer tolerance at 5122); a
# run that fails ends the test, saying which and how.
describe_status() { # what the exit status of a bounded run means: describe_status <status> <seconds>
    if [ "$1" -eq 124 ] || [ "$1" -eq 137 ]; then
        echo ", no end within $2 s"
    elif [ "$1" -gt 128 ] && [ "$(kill -l "$1")" = XFSZ ]; then
        echo ", a file passed $most_output_kib KiB"
    fi
}
make_input() { # make_input <input> <standard output> <standard error> <command...>
    local input=$1 output=$2 error=$3 status=0
    shift 3
    bounded 20 "$@" >"$output" 2>"$error" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL making $input: exit status $status$(describe_status "$status" 20): $*"
        tail -n 3 "$error"
        exit 1
    fi
}
make_input log.txt /dev/null "$inputs/log.txt" "$aquifer2d"
make_input field.txt "$inputs/field.txt" "$work/stderr" "$aquifer2d_flow" --field --max-sweeps 5000
make_input log_finer.txt "$inputs/log_finer.txt" "$work/stderr" \
    "$aquifer2d_flow" --tolerance 0.00001 --log --max-sweeps 6000
head -n 3000 "$inputs/log.txt" >"$inputs/log_3000.txt"
head -c 60015 "$inputs/log.txt" >"$inputs/log_cut_line.txt"
sed 1000d "$inputs/log.txt" >"$inputs/log_gap.txt"
sed 's/^IT:2000  Sum\. of Cor\..*/IT:2000  Sum. of Cor.0.000050/' "$inputs/log.txt" >"$inputs/log_early_stop.txt"
head -n 1500 "$inputs/field.txt" >"$inputs/field_1500.txt"
head -n 1000 "$inputs/field.txt" >"$inputs/field_1000.txt"
head -n 1012 "$inputs/field.txt" >"$inputs/field_cells_only.txt"
head -n 2020 "$inputs/field.txt" >"$inputs/field_corner_cut.txt"
head -c 100000 "$inputs/field.txt" >"$inputs/field_cut_line.txt"
sed 500d "$inputs/field.txt" >"$inputs/field_missing_cell.txt"
: >"$inputs/empty.txt"

# A section of another size, spacing, kx and ky, relaxed to convergence and
# written as aquifer2d-flow --field writes its own, so that the flow net
# shows it reads these from the field: 40 columns and 6 rows (the top one
# prescribed, rising from 0 to 1) of 0.5, kx = 16 ky.
awk -v columns=40 -v rows=6 -v dx=0.5 -v dy=0.5 -v kx=16 -v ky=1 '
    function face_x(i, j) { return (j < 1 || j >= columns) ? 0 : kx * (h[i, j] - h[i, j + 1]) / dx }
    function face_z(i, j) { return i >= rows - 1 ? 0 : ky * (h[i, j] - h[i + 1, j]) / dy }
    BEGIN {
        ax = kx / (dx * dx); ay = ky / (dy * dy)
        for (j = 1; j <= columns; ++j) for (i = 0; i < rows; ++i) h[i, j] = i == 0 ? (j - 1) / (columns - 1) : 0.5
        for (sweep = 0; sweep < 20000; ++sweep) {
            change = 0
            for (i = 1; i < rows; ++i) for (j = 1; j <= columns; ++j) {
                left = h[i, j > 1 ? j - 1 : j]; right = h[i, j < columns ? j + 1 : j]
                below = h[i < rows - 1 ? i + 1 : i, j]
                target = (ax * (left + right) + ay * (h[i - 1, j] + below)) / (2 * ax + 2 * ay)
                change += target > h[i, j] ? target - h[i, j] : h[i, j] - target
                h[i, j] += 1.5 * (target - h[i, j])
            }
            if (change < 1e-13) break
        }
        print "# column row x depth head flux_x flux_z stream_function"
        for (i = 0; i < rows; ++i) {
            for (j = 1; j <= columns; ++j) {
                flux_z = i == 0 ? face_z(0, j) : (face_z(i - 1, j) + face_z(i, j)) / 2
                printf "%d %d %.17g %.17g %.17g %.17g %.17g nan\n", j, i, j * dx, i * dy, h[i, j],
                       (face_x(i, j - 1) + face_x(i, j)) / 2, flux_z
            }
            print ""
        }
        print ""
        for (i = 0; i < rows; ++i) {
            psi = 0
            for (j = 0; j <= columns; ++j) {
                if (j > 0) psi += face_z(i, j) * dx
                printf "%.17g %.17g %.17g %.17g nan nan nan %.17g\n", j + 0.5, i + 0.5, (j + 0.5) * dx, (i + 0.5) * dy, psi
            }
            print ""
        }
    }' >"$inputs/section.txt"
head -n -3 "$inputs/section.txt" >"$inputs/section_cut.txt"
# A hilly water table, solved exactly: local flow systems, five hinges.
make_input hilly.txt "$inputs/hilly.txt" "$work/stderr" \
    "$aquifer2d_flow" --columns 40 --rows 4 --relief 0.05 --wavelength 10 --solver direct --field

# The destinations, each made in the case's own folder:
#   new       no file yet; drawn: a whole PNG
#   old       a writable file; drawn: replaced by a whole PNG, else kept
#   protected a file of mode 444, kept whatever happens
#   device    a character device (a copy of /dev/null made in the folder when
#             run as root; /dev/null itself otherwise, which a user cannot
#             remove), kept
#   fifo      a FIFO, kept (and never opened: the run would block)
#   folder    an empty folder, kept empty
#   link      a symbolic link to a file, both kept
#   nowhere   a file in a folder that does not exist, not made
#   stdout    "-", the picture to standard output
old_text="a picture drawn before"
echo "$old_text" >"$work/old.txt"
make_destination() {
    local kind=$1 folder=$2
    case $kind in
    new) echo "$folder/picture.png" ;;
    old) echo "$old_text" >"$folder/picture.png" && echo "$folder/picture.png" ;;
    protected) echo "$old_text" >"$folder/picture.png" && chmod 444 "$folder/picture.png" && echo "$folder/picture.png" ;;
    device)
        if [ "$(id -u)" = 0 ]; then
            mknod "$folder/picture.png" c 1 3 && echo "$folder/picture.png"
        else
            echo /dev/null
        fi
        ;;
    fifo) mkfifo "$folder/picture.png" && echo "$folder/picture.png" ;;
    folder) mkdir "$folder/picture.png" && echo "$folder/picture.png" ;;
    link) echo "$old_text" >"$folder/target.png" && ln -s target.png "$folder/picture.png" && echo "$folder/picture.png" ;;
    nowhere) echo "$folder/nowhere/picture.png" ;;
    stdout) echo - ;;
    esac
}

whole_png() {
    [ -f "$1" ] && [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] &&
        [ "$(tail -c 12 "$1" | od -An -tx1 | tr -d ' \n')" = 0000000049454e44ae426082 ]
}

# What the destination holds after the run, and what else is in its folder.
check_destination() {
    local kind=$1 folder=$2 picture=$3 status=$4 entries
    entries=$(cd "$folder" && ls -A | tr '\n' ' ')
    case $kind:$status in
    new:0 | old:0)
        whole_png "$picture" || fail "$picture is not a whole PNG"
        [ "$entries" = "picture.png " ] || fail "the folder holds '$entries', not the picture alone"
        ;;
    stdout:0)
        whole_png "$folder/standard_output" || fail "standard output is not a whole PNG"
        [ "$entries" = "standard_output " ] || fail "the folder holds '$entries', not standard output alone"
        ;;
    new:*)
        [ -z "$entries" ] || fail "the folder holds '$entries' after a refusal"
        ;;
    old:* | protected:*)
        cmp -s "$picture" "$work/old.txt" || fail "$picture was changed"
        [ "$entries" = "picture.png " ] || fail "the folder holds '$entries', not the old picture alone"
        ;;
    device:*)
        [ -c "$picture" ] || fail "$picture is no longer a device"
        [ "$picture" = /dev/null ] || [ "$entries" = "picture.png " ] || fail "the folder holds '$entries'"
        ;;
    fifo:*)
        [ -p "$picture" ] || fail "$picture is no longer a FIFO"
        [ "$entries" = "picture.png " ] || fail "the folder holds '$entries'"
        ;;
    folder:*)
        [ -d "$picture" ] && [ -z "$(ls -A "$picture")" ] || fail "the folder $picture was changed"
        [ "$entries" = "picture.png " ] || fail "the folder holds '$entries'"
        ;;
    link:*)
        [ -L "$picture" ] && cmp -s "$folder/target.png" "$work/old.txt" || fail "the link or its file was changed"
        [ "$entries" = "picture.png target.png " ] || fail "the folder holds '$entries'"
        ;;
    nowhere:*)
        [ -z "$entries" ] || fail "the folder holds '$entries'"
        ;;
    *) fail "no check for destination $kind with status $status" ;;
    esac
}

# The man page's own example, as man shows it, run in the folder with the
# program on the PATH: the text cannot drift from what is checked.
man_example() {
    local folder=$1
    groff -man -Tascii -P-cbou "$source_dir/docs/aquifer2d.1" |
        awk '/^ *aquifer2d > heads\.txt$/ { on = 1; indent = match($0, /[^ ]/) - 1; text = substr($0, indent + 1) "\n"; next }
             on == 1 { on = /^ *gnuplot/ ? 2 : 0 }
             on { text = text substr($0, indent + 1) "\n" }
             on && /^ *EOF$/ { printf "%s", text; exit }' >"$work/man_example.sh"
    grep -q '^gnuplot' "$work/man_example.sh" || { echo "no gnuplot example found in the man page"; return 1; }
    (cd "$folder" && bounded 60 env PATH="$(dirname "$aquifer2d"):$PATH" bash -e "$work/man_example.sh")
}

# name | what runs | input | destination | exit status | standard error (an
# extended regular expression) | the tolerance the script is told, if any
cases=(
    "field_drawn        | flow_net    | field.txt              | new       | 0 | wrote .*/picture.png: the hinge line at x = 50.49$"
    "field_replaces     | flow_net    | field.txt              | old       | 0 | wrote .*/picture.png"
    "field_to_stdout    | flow_net    | field.txt              | stdout    | 0 | ^$"
    "field_by_program   | flow_net    | -                      | new       | 0 | wrote .*/picture.png"
    "log_drawn          | convergence | log.txt                | new       | 0 | wrote .*/picture.png"
    "log_by_program     | convergence | -                      | old       | 0 | wrote .*/picture.png"
    "protected_kept     | flow_net    | field.txt              | protected | 2 | picture.png is write-protected; it is left alone"
    "device_refused     | flow_net    | field.txt              | device    | 2 | is a device, not a picture file; it is left alone"
    "fifo_refused       | convergence | log.txt                | fifo      | 2 | picture.png is a FIFO, not a picture file; it is left alone"
    "folder_refused     | flow_net    | field.txt              | folder    | 2 | picture.png is a folder, not a picture file"
    "link_refused       | convergence | log.txt                | link      | 2 | picture.png is a symbolic link"
    "no_folder          | flow_net    | field.txt              | nowhere   | 2 | there is no folder .*/nowhere"
    "log_3000_lines     | convergence | log_3000.txt           | old       | 2 | log_3000.txt: it ends at sweep 3000 with a sum of 0.001109, not below the tolerance"
    "log_cut_in_a_line  | convergence | log_cut_line.txt       | old       | 2 | log_cut_line.txt: line 2001 is not a whole progress line"
    "log_gap            | convergence | log_gap.txt            | new       | 2 | log_gap.txt: sweep 1001 follows sweep 999: the log has a gap"
    "log_stops_late     | convergence | log_early_stop.txt     | new       | 2 | log_early_stop.txt: the sum of sweep 2000 is below the tolerance, yet the log goes on"
    "log_empty          | convergence | empty.txt              | new       | 2 | empty.txt is empty"
    "log_missing        | convergence | no_such_file.txt       | new       | 2 | cannot read .*no_such_file.txt"
    "log_finer_drawn    | convergence | log_finer.txt          | new       | 0 | wrote .*/picture.png | 0.00001"
    "log_finer_untold   | convergence | log_finer.txt          | new       | 2 | log_finer.txt: the sum of sweep [0-9]+ is below the tolerance, yet the log goes on"
    "tolerance_too_fine | convergence | log_finer.txt          | new       | 2 | is not a tolerance from 0.000001 .* that the log's six decimals can show | 1e-7"
    "field_1500_lines   | flow_net    | field_1500.txt         | old       | 2 | field_1500.txt: it ends inside corner row 5 of 10, after 80 of 101 corners: it is cut short"
    "field_1000_lines   | flow_net    | field_1000.txt         | old       | 2 | field_1000.txt: it ends at line 1000, cell row 10, before the corners: it is cut short"
    "field_cells_only   | flow_net    | field_cells_only.txt   | new       | 2 | field_cells_only.txt: it ends after 0 of 10 rows of corners"
    "field_corner_cut   | flow_net    | field_corner_cut.txt   | new       | 2 | field_corner_cut.txt: it ends inside corner row 10 of 10, after 90 of 101 corners"
    "field_cut_in_line  | flow_net    | field_cut_line.txt     | new       | 2 | field_cut_line.txt: line 1542, corner row 6, has 2 fields, not 8"
    "field_missing_cell | flow_net    | field_missing_cell.txt | new       | 2 | field_missing_cell.txt: line 500, cell row 5, is cell \(4, 96\), not \(4, 95\)"
    "other_section      | flow_net    | section.txt            | new       | 0 | wrote .*/picture.png"
    "other_section_cut  | flow_net    | section_cut.txt        | new       | 2 | section_cut.txt: it ends inside corner row 6 of 6, after 39 of 41 corners"
    "hilly_section      | flow_net    | hilly.txt              | new       | 0 | wrote .*/picture.png: the hinge lines at x = 12.58, 15.09, 20.93, 27.23, 29.18$"
    "field_is_a_log     | flow_net    | log.txt                | new       | 2 | log.txt: line 1 is not the header of aquifer2d-flow --field"
    "man_page_example   | man         | -                      | -         | 0 | (aquifer2d's log)"
)

for row in "${cases[@]}"; do
    IFS='|' read -r case_name what input destination expected message tolerance <<<"$row"
    for field in case_name what input destination expected tolerance; do
        read -r "${field?}" <<<"${!field}"
    done
    message=$(sed 's/^ *//; s/ *$//' <<<"$message")
    folder=$work/cases/$case_name
    scratch=$work/scratch/$case_name
    mkdir -p "$folder" "$scratch"
    [ "$input" = - ] || [ "$what" = man ] || input=$inputs/$input

    if [ "$what" = man ] && ! command -v groff >/dev/null 2>&1; then
        echo "case $case_name: skipped, no groff to render the man page with (apt-get install groff-base)"
        continue
    fi
    status=0
    if [ "$what" = man ]; then
        man_example "$folder" >"$work/stdout" 2>"$work/stderr" || status=$?
    else
        picture=$(make_destination "$destination" "$folder")
        output=$work/stdout
        [ "$picture" != - ] || output=$folder/standard_output
        # A FIFO opened by mistake would block, and a script that runs a
        # program itself may run one that never converges: bounded, to fail
        # rather than hang.
        bounded 60 env TMPDIR="$scratch" AQUIFER2D="$aquifer2d" AQUIFER2D_FLOW="$aquifer2d_flow" \
            AQUIFER2D_TOLERANCE="${tolerance:-0.0001}" bash "$source_dir/scripts/plot_$what.sh" "$input" "$picture" \
            >"$output" 2>"$work/stderr" </dev/null || status=$?
    fi

    [ "$status" = "$expected" ] || fail "exit status $status$(describe_status "$status" 60), not $expected"
    if [ "$what" = man ]; then
        # aquifer2d's own log and labels, and not a word from gnuplot.
        cmp -s "$work/stderr" "$inputs/log.txt" ||
            fail "standard error is not aquifer2d's alone: '$(tail -c 400 "$work/stderr")'"
    elif [ "$message" = '^$' ]; then
        [ ! -s "$work/stderr" ] || fail "standard error is '$(head -c 400 "$work/stderr")', not empty"
    else
        grep -Eq -- "$message" "$work/stderr" ||
            fail "standard error is '$(head -c 400 "$work/stderr")', not /$message/"
    fi
    [ "$what" = man ] || [ "$picture" = - ] || [ ! -s "$work/stdout" ] || fail "standard output is not empty"
    [ -z "$(ls -A "$scratch")" ] || fail "the scratch folder holds '$(ls -A "$scratch" | tr '\n' ' ')'"
    if [ "$what" = man ]; then
        whole_png "$folder/heads.png" || fail "the man page's example drew no whole heads.png"
        [ "$(cd "$folder" && ls -A | tr '\n' ' ')" = "heads.png heads.txt " ] ||
            fail "the man page's example left '$(cd "$folder" && ls -A | tr '\n' ' ')'"
    else
        check_destination "$destination" "$folder" "$picture" "$status"
    fi
    echo "case $case_name: exit $status"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures failures"
    exit 1
fi
