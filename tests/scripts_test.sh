#!/usr/bin/env bash
# The plot scripts and the manual pages' examples as a user runs them: a
# whole input is drawn into a whole PNG of the size its layout gives; an
# input cut short, out of order or malformed is refused with exit status 2
# and a message that names it and the line; a destination that is the
# input, empty, not a regular file or write-protected is refused and left as
# it was; no run echoes a raw control byte, runs what TMPDIR holds, or leaves
# a file behind, in the destination's folder or in the scratch folder.
#
#   tests/scripts_test.sh <source dir> <aquifer2d> <aquifer2d-flow> <work dir>
#
# Everything is made in a fresh folder under <work dir> and removed at the
# end. Exits 77 (skipped) without matplotlib for the scripts' Python.
set -euo pipefail
source_dir=$(realpath "$1") aquifer2d=$(realpath "$2") aquifer2d_flow=$(realpath "$3") work_parent=$4
scripts=$source_dir/scripts
python=$(sed -n '1s/^#!//p' "$scripts/plot_flow_net.py")
if ! "$python" -c 'import matplotlib, numpy' >/dev/null 2>&1; then
    echo "skipped: no matplotlib for $python to draw with (apt-get install python3-matplotlib)"
    exit 77
fi
# Every run of a program, a plot script or a manual page's example is
# bounded in time, in the size of any file it writes (16 MiB, twice the
# largest, the hilly section's field) and, for the scripts, in memory.
most_output_kib=16384
most_memory_kib=1048576
source "$(dirname "$0")/expect.sh"
mkdir -p "$work_parent"
work=$(mktemp -d "$(cd "$work_parent" && pwd)/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL $case_name: $*"
    failures=$((failures + 1))
}
describe_status() { # what the exit status of a bounded run means: describe_status <status> <seconds>
    if [ "$1" -eq 124 ] || [ "$1" -eq 137 ]; then
        echo ", no end within $2 s"
    elif [ "$1" -gt 128 ] && [ "$(kill -l "$1")" = XFSZ ]; then
        echo ", a file passed $most_output_kib KiB"
    fi
}

# The inputs: whole logs and fields, made by the programs, each bounded (a
# run that fails ends the test, saying which and how), and the ways they
# are found cut short, out of order or malformed.
inputs=$work/inputs
mkdir "$inputs"
make_input() { # make_input <name> <standard output> <standard error> <command...>
    local name=$1 output=$2 error=$3 status=0
    shift 3
    bounded 60 "$@" >"$output" 2>"$error" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL making $name: exit status $status$(describe_status "$status" 60): $*"
        tail -n 3 "$error"
        exit 1
    fi
}
field() { # field <name> <options...>: the field of a section
    local name=$1
    shift
    make_input "$name" "$inputs/$name" "$work/stderr" "$aquifer2d_flow" --field "$@"
}
make_input log.txt /dev/null "$inputs/log.txt" "$aquifer2d"
make_input flow_log.txt "$inputs/flow_log.txt" "$work/stderr" "$aquifer2d_flow" --log --max-sweeps 5000
make_input log_finer.txt "$inputs/log_finer.txt" "$work/stderr" \
    "$aquifer2d_flow" --omega 1.9 --tolerance 0.00001 --log --max-sweeps 6000
field field.txt --max-sweeps 5000
field shallow.txt --kx 1 --refine 3 --solver sor
field long.txt --columns 200 --kx 10 --solver sor
field deep.txt --kx 1e12 --columns 3 --rows 1 --solver direct
field hilly.txt --relief 0.2 --wavelength 20 --refine 7 --solver direct
field hills.txt --columns 40 --rows 4 --relief 0.05 --wavelength 10 --solver direct
field hidden_hinge.txt --columns 2000 --rows 3 --solver direct
field level.txt --top-step 0
# Sections of layers and lenses, of a recharge top and of sides and a base
# held at a head: the two of docs/accuracy.md's pictures (the first with its
# relief resolved, so that the program says nothing), and uniform ones drawn
# as nets of squares.
layered_site=(--columns 100 --rows 9 --dx 50 --dz 20 --kx 2 --kz 0.2 --layer 90:200:20:2
    --zone 1975:2975:30:70:0.002:0.0002 --top-step 0.002 --relief 3 --wavelength 1000 --refine 5 --solver direct)
field layered_site.txt "${layered_site[@]}"
[ ! -s "$work/stderr" ] || { echo "FAIL making layered_site.txt: it warns: $(head -c 300 "$work/stderr")"; exit 1; }
field recharge_site.txt --columns 100 --rows 14 --dx 10 --dz 2 --kx 5 --kz 0.5 --layer 15:30:30:3 \
    --recharge 0.0005 --left-head 0 --right-head 0.3 --refine 3 --solver direct
field held_sides.txt --recharge 0.01 --left-head 0 --right-head 0.5 --solver direct
field held_base.txt --base-head 0.2 --solver direct
field one_sign.txt --left-head -1 --solver direct
field closed_top.txt --recharge 0 --left-head 0 --right-head 1 --layer 3:6:1:1 --solver direct

# Logs cut short: within the sweeps, one and two sweeps before the stop
# (whose sums print as the tolerance, 0.000100), without the line that
# says where the sweeps stopped, inside a line, inside aquifer2d's table
# header; with a gap; run past the stop.
head -n 3000 "$inputs/log.txt" >"$inputs/log_3000.txt"
head -n 4083 "$inputs/log.txt" >"$inputs/log_one_short.txt"
head -n 4082 "$inputs/log.txt" >"$inputs/log_two_short.txt"
head -n 4084 "$inputs/log.txt" >"$inputs/log_no_table.txt"
head -n 4084 "$inputs/flow_log.txt" >"$inputs/flow_log_no_stop.txt"
head -n 4083 "$inputs/flow_log.txt" >"$inputs/flow_log_one_short.txt"
sed 4084d "$inputs/flow_log.txt" >"$inputs/flow_log_stop_early.txt"
head -c 60015 "$inputs/log.txt" >"$inputs/log_cut_line.txt"
head -c 122800 "$inputs/log.txt" >"$inputs/log_cut_table.txt"
sed 1000d "$inputs/log.txt" >"$inputs/log_gap.txt"
sed 's/^IT:2000  Sum\. of Cor\..*/IT:2000  Sum. of Cor.0.000050/' "$inputs/log.txt" >"$inputs/log_early_stop.txt"
sed 's/is below the tolerance 1e-05$/is below the tolerance 1e-04/' "$inputs/log_finer.txt" >"$inputs/log_finer_retold.txt"
cat "$inputs/flow_log.txt" <(echo "IT:4085  Sum. of Cor.0.000099") >"$inputs/flow_log_past_stop.txt"
sed 's/^IT:   1 /IT:0001 /' "$inputs/log.txt" >"$inputs/log_misprinted.txt"
sed '2,$d' "$inputs/log.txt" >"$inputs/log_one_line.txt"
{ printf 'IT:   1  Sum. of Cor.\033]0;title\a\n'; } >"$inputs/log_escapes.txt"
# Fields cut short: in the header, inside and between the blocks, inside a
# line; with a point missing or misplaced, a field not a number, a line more;
# one that would take more points than a picture draws.
head -n 8 "$inputs/field.txt" >"$inputs/field_header_cut.txt"
head -n 13 "$inputs/field.txt" >"$inputs/field_header_only.txt"
head -n 1000 "$inputs/field.txt" >"$inputs/field_1000.txt"
head -n 1146 "$inputs/field.txt" >"$inputs/field_heads_only.txt"
head -n 1700 "$inputs/field.txt" >"$inputs/field_1700.txt"
head -n -1 "$inputs/field.txt" >"$inputs/field_last_blank_cut.txt"
head -c 100000 "$inputs/field.txt" >"$inputs/field_cut_line.txt"
head -c -2 "$inputs/field.txt" >"$inputs/field_no_line_end.txt"
sed 500d "$inputs/field.txt" >"$inputs/field_missing_point.txt"
sed '500s/^\([0-9.]*\) 4 /\1 5 /' "$inputs/field.txt" >"$inputs/field_misplaced.txt"
sed '600s/ nan$/ 0x1p3/' "$inputs/field.txt" >"$inputs/field_hex.txt"
sed '700s/ nan$/ 1.5/' "$inputs/field.txt" >"$inputs/field_extra_value.txt"
sed "7s/.*/# kx $(printf '\033')[31m100/" "$inputs/field.txt" >"$inputs/field_escapes.txt"
cat "$inputs/field.txt" <(echo "1 2 3 4 5 6 7 8") >"$inputs/field_line_more.txt"
sed -e '2s/.*/# columns 1000000/' -e '3s/.*/# solved_rows 1000/' "$inputs/field_header_only.txt" >"$inputs/field_huge.txt"
# Fields whose header and points disagree: a count of outline pieces that
# is not the block's, the block cut short, missing or not counted, a piece
# that is not one; a header line out of its place; a side whose points do
# not hold the head the header gives it, or hold one the header does not
# say; a recharge that is not the top's flux, or not said.
layered=$inputs/layered_site.txt recharged=$inputs/recharge_site.txt
sed 's/^# interfaces 5$/# interfaces 6/' "$layered" >"$inputs/outline_count_high.txt"
sed 's/^# interfaces 5$/# interfaces 4/' "$layered" >"$inputs/outline_count_low.txt"
sed 's/^# interfaces 5$/# interfaces 0/' "$layered" >"$inputs/outline_count_zero.txt"
sed 's/^# interfaces 5$/# interfaces 999999999/' "$layered" >"$inputs/outline_count_huge.txt"
sed '/^# interfaces /d' "$layered" >"$inputs/outline_uncounted.txt"
head -n -2 "$layered" >"$inputs/outline_cut.txt"
head -n -7 "$layered" >"$inputs/outline_missing.txt"
head -c -1 "$layered" >"$inputs/outline_no_line_end.txt"
sed '$s/ [^ ]*$//' "$layered" >"$inputs/outline_three_numbers.txt"
sed '$s/.*/25 98 5025 100/' "$layered" >"$inputs/outline_slanted.txt"
sed '$s/.*/25 98 6000 98/' "$layered" >"$inputs/outline_outside.txt"
sed -e '9s/.*/# right_head 0.3/' -e '10s/.*/# left_head 0/' "$recharged" >"$inputs/held_out_of_order.txt"
sed 's/^# left_head 0$/# left_head 0.1/' "$recharged" >"$inputs/held_other_head.txt"
sed '/^# left_head /d' "$recharged" >"$inputs/held_unsaid.txt"
sed 's/^# top_recharge 5e-04$/# top_recharge 6e-04/' "$recharged" >"$inputs/recharge_other.txt"
sed '/^# top_recharge /d' "$recharged" >"$inputs/recharge_unsaid.txt"
: >"$inputs/empty.txt"
mkdir "$inputs/folder"

# The destinations, each made in the case's own folder:
#   new       no file yet; drawn: a whole PNG
#   old       a writable file; drawn: replaced by a whole PNG, else kept
#   protected a file of mode 444, kept whatever happens
#   device    a character device (a copy of /dev/null made in the folder when
#             run as root; /dev/null itself otherwise, which a user cannot
#             remove), kept
#   fifo      a FIFO, kept (and never opened: the run would block)
#   folder    an empty folder, kept empty; slash: the same named with a /
#   link      a symbolic link to a file, both kept
#   nowhere   a file in a folder that does not exist, not made
#   input     the input itself; hardlink: another name for it; both kept
#   empty     an empty name
#   stdout    "-", the picture to standard output, a file
#   stdin     "-" for standard output, which is the input open for appending
old_text="a picture drawn before"
echo "$old_text" >"$work/old.txt"
make_destination() { # make_destination <kind> <folder> <input>
    local kind=$1 folder=$2 input=$3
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
    slash) mkdir "$folder/picture.png" && echo "$folder/picture.png/" ;;
    link) echo "$old_text" >"$folder/target.png" && ln -s target.png "$folder/picture.png" && echo "$folder/picture.png" ;;
    nowhere) echo "$folder/nowhere/picture.png" ;;
    input) echo "$input" ;;
    hardlink) ln "$input" "$folder/picture.png" && echo "$folder/picture.png" ;;
    empty) echo "" ;;
    stdout | stdin) echo - ;;
    esac
}

whole_png() {
    [ -f "$1" ] && [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] &&
        [ "$(tail -c 12 "$1" | od -An -tx1 | tr -d ' \n')" = 0000000049454e44ae426082 ]
}
png_size() { # the width x height of a PNG's header
    local header
    header=$(head -c 24 "$1" | od -An -tx1 | tr -d ' \n')
    echo "$((16#${header:32:8})) x $((16#${header:40:8}))"
}

# What the destination holds after the run, and what else is in its folder.
check_destination() {
    local kind=$1 folder=$2 picture=$3 status=$4 size=$5 input=$6 original=$7 entries
    entries=$(cd "$folder" && ls -A | tr '\n' ' ')
    case $kind:$status in
    new:0 | old:0 | stdout:0)
        [ "$kind" != stdout ] || picture=$folder/standard_output
        whole_png "$picture" || fail "$picture is not a whole PNG"
        [ "$(png_size "$picture")" = "$size" ] || fail "the picture is $(png_size "$picture"), not $size"
        [ "$entries" = "$(basename "$picture") " ] || fail "the folder holds '$entries', not the picture alone"
        ;;
    new:* | nowhere:* | empty:*)
        [ -z "$entries" ] || fail "the folder holds '$entries' after a refusal"
        ;;
    stdout:* | stdin:*)
        [ ! -s "$folder/standard_output" ] || fail "standard output holds something after a refusal"
        [ "$entries" = "standard_output " ] || fail "the folder holds '$entries'"
        [ "$kind" = stdout ] || cmp -s "$input" "$original" || fail "the input was changed"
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
    folder:* | slash:*)
        [ -d "$folder/picture.png" ] && [ -z "$(ls -A "$folder/picture.png")" ] || fail "the folder picture.png was changed"
        [ "$entries" = "picture.png " ] || fail "the folder holds '$entries'"
        ;;
    link:*)
        [ -L "$picture" ] && cmp -s "$folder/target.png" "$work/old.txt" || fail "the link or its file was changed"
        [ "$entries" = "picture.png target.png " ] || fail "the folder holds '$entries'"
        ;;
    input:* | hardlink:*)
        cmp -s "$input" "$original" || fail "the input was changed"
        [ "$kind" = input ] || [ "$entries" = "picture.png " ] || fail "the folder holds '$entries'"
        ;;
    *) fail "no check for destination $kind with status $status" ;;
    esac
}

# The manual pages' own examples, as man shows them, run in the folder with
# the programs on the PATH, so that the text cannot drift from what is
# checked: aquifer2d's gnuplot picture of its heads, and the header of
# aquifer2d-flow --field.
manual() { # manual <page>: the page as text, unformatted
    groff -man -Tascii -P-cbou "$source_dir/docs/$1" 2>/dev/null
}
man_heads_example() {
    local folder=$1
    manual aquifer2d.1 |
        awk '/^ *aquifer2d > heads\.txt$/ { on = 1; indent = match($0, /[^ ]/) - 1; text = substr($0, indent + 1) "\n"; next }
             on == 1 { on = /^ *gnuplot/ ? 2 : 0 }
             on { text = text substr($0, indent + 1) "\n" }
             on && /^ *EOF$/ { printf "%s", text; exit }' >"$work/man_example.sh"
    grep -q '^gnuplot' "$work/man_example.sh" || { echo "no gnuplot example found in the manual page"; return 1; }
    (cd "$folder" && bounded 60 env PATH="$(dirname "$aquifer2d"):$PATH" bash -e "$work/man_example.sh")
}
man_field_header() {
    local folder=$1
    manual aquifer2d-flow.1 | awk '/^ *# aquifer2d-flow --field$/ { on = 1 } on { sub(/^ */, ""); print } on && /^# column row/ { exit }' \
        >"$folder/header_in_the_manual.txt"
    head -n 13 "$inputs/field.txt" >"$folder/header_printed.txt"
    if ! cmp -s "$folder/header_in_the_manual.txt" "$folder/header_printed.txt"; then
        echo "the manual's field header is not what aquifer2d-flow --field prints:"
        diff "$folder/header_in_the_manual.txt" "$folder/header_printed.txt" | head -n 10
        return 1
    fi >&2
    rm "$folder/header_in_the_manual.txt" "$folder/header_printed.txt"
}

# Each case runs with TMPDIR set to a folder whose name a shell or gnuplot
# would run, and with matplotlib's cache in the work folder.
export MPLCONFIGDIR=$work/matplotlib
mkdir "$MPLCONFIGDIR"

# name | what runs | input | destination | how it is run | exit status |
# standard error (an extended regular expression) | the picture's size
#
# How: "-" plainly, standard input from /dev/null; "stdin" with standard
# input from the input file (given as -), "pipe" from a pipe; "closed_in" and
# "closed_out" with standard input or output closed.
cases=(
    # Drawn: the default section from a file, from standard input, from a
    # pipe, to standard output, with standard output closed; the shallow,
    # deep and hilly sections, and others of other shapes.
    "field_drawn         | flow_net    | field.txt          | new       | -          | 0 | wrote '.*/picture.png' \(1100 x 1056 pixels\): the hinge line at x = 50.49$ | 1100 x 1056"
    "field_replaces      | flow_net    | field.txt          | old       | -          | 0 | wrote '.*/picture.png'                                                        | 1100 x 1056"
    "field_from_stdin    | flow_net    | field.txt          | new       | stdin      | 0 | wrote '.*/picture.png'                                                        | 1100 x 1056"
    "field_from_a_pipe   | flow_net    | field.txt          | new       | pipe       | 0 | wrote '.*/picture.png'                                                        | 1100 x 1056"
    "field_to_stdout     | flow_net    | field.txt          | stdout    | -          | 0 | ^$                                                                            | 1100 x 1056"
    "field_stdout_closed | flow_net    | field.txt          | new       | closed_out | 0 | wrote '.*/picture.png'                                                        | 1100 x 1056"
    "shallow_section     | flow_net    | shallow.txt        | new       | -          | 0 | wrote '.*/picture.png' \(1100 x 395 pixels\): no hinge line measured, 1 stretch hiding one$ | 1100 x 395"
    "long_section        | flow_net    | long.txt           | new       | -          | 0 | wrote '.*/picture.png' \(1100 x 419 pixels\): the hinge line at x = 100.47$   | 1100 x 419"
    "deep_section        | flow_net    | deep.txt           | new       | -          | 0 | wrote '.*/picture.png' \(1100 x 1116 pixels\)                                 | 1100 x 1116"
    "hilly_section       | flow_net    | hilly.txt          | new       | -          | 0 | the hinge lines at x = 3.36, 10.03, 21.48, 30.71, 41.13, 51.01, 60.86, 71.31, 80.49, 92.07, 98.23$ | 1100 x 1119"
    "hills_section       | flow_net    | hills.txt          | new       | -          | 0 | the hinge lines at x = 12.58, 15.09, 20.93, 27.23, 29.18$                     | 1100 x 1119"
    "hidden_hinge        | flow_net    | hidden_hinge.txt   | new       | -          | 0 | no hinge line measured, 1 stretch hiding one$                                 | 1100 x 420"
    "log_drawn           | convergence | log.txt            | new       | -          | 0 | wrote '.*/picture.png' \(1000 x 800 pixels\): 4084 sweeps; the late rate 0.997783, fitted over sweeps 2042..4084; the sums within 0.1 % of the fit from sweep 626 to 3387, within 0.48 % after$ | 1000 x 800"
    "log_from_a_pipe     | convergence | log.txt            | old       | pipe       | 0 | wrote '.*/picture.png'                                                        | 1000 x 800"
    "flow_log_drawn      | convergence | flow_log.txt       | new       | stdin      | 0 | 4084 sweeps; the late rate 0.997783                                          | 1000 x 800"
    "log_finer_drawn     | convergence | log_finer.txt      | stdout    | -          | 0 | ^$                                                                            | 1000 x 800"
    # Destinations refused and left alone.
    "same_path_twice     | flow_net    | field.txt          | input     | -          | 2 | field.txt' is the input; the picture would replace it, so it is left alone$"
    "hard_link_to_input  | convergence | log.txt            | hardlink  | -          | 2 | picture.png' is the input; the picture would replace it"
    "stdout_is_the_input | flow_net    | field.txt          | stdin     | stdin      | 2 | standard output is the input, standard input; the picture would overwrite it$"
    "empty_destination   | flow_net    | field.txt          | empty     | -          | 2 | the picture's file name is empty$"
    "stdout_closed_to_it | convergence | log.txt            | stdout    | closed_out | 2 | standard output is closed; give a file name for the picture$"
    "protected_kept      | flow_net    | field.txt          | protected | -          | 2 | picture.png' is write-protected; it is left alone$"
    "device_refused      | flow_net    | field.txt          | device    | -          | 2 | is a device, not a picture file; it is left alone$"
    "fifo_refused        | convergence | log.txt            | fifo      | -          | 2 | picture.png' is a FIFO, not a picture file; it is left alone$"
    "folder_refused      | flow_net    | field.txt          | folder    | -          | 2 | picture.png' is a folder, not a picture file; it is left alone$"
    "folder_with_slash   | flow_net    | field.txt          | slash     | -          | 2 | picture.png/' names a folder, not a picture file; it is left alone$"
    "link_refused        | convergence | log.txt            | link      | -          | 2 | picture.png' is a symbolic link; give the file it points to, or a new name$"
    "no_folder           | flow_net    | field.txt          | nowhere   | -          | 2 | there is no folder '.*/nowhere' for '.*/nowhere/picture.png'$"
    # Inputs refused: not there, empty, a folder, endless, not a file of
    # this kind, standard input closed or a terminal's.
    "log_missing         | convergence | no_such_file.txt   | new       | -          | 2 | cannot read '.*no_such_file.txt': No such file or directory$"
    "log_empty           | convergence | empty.txt          | new       | -          | 2 | empty.txt' is empty$"
    "field_empty_stdin   | flow_net    | empty.txt          | new       | stdin      | 2 | standard input is empty$"
    "input_a_folder      | flow_net    | folder             | new       | -          | 2 | folder' is a folder, not an input file$"
    "input_endless       | flow_net    | /dev/zero          | new       | -          | 2 | '/dev/zero': line 1 is longer than any line it may hold: '(\\\\000)+'...$"
    "stdin_closed        | flow_net    | field.txt          | new       | closed_in  | 2 | standard input is closed; give a file, or send the input to it$"
    "field_is_a_log      | flow_net    | log.txt            | new       | -          | 2 | log.txt': line 1 is not the first line of aquifer2d-flow --field: 'IT:   1  Sum. of Cor.3.732501\\\\n'$"
    "log_is_a_field      | convergence | field.txt          | new       | -          | 2 | field.txt' holds no progress log"
    # Logs that are not one whole run.
    "log_3000_lines      | convergence | log_3000.txt       | old       | -          | 2 | log_3000.txt': it ends at sweep 3000, with no line saying where the sweeps stopped .*: it is cut short$"
    "log_one_short       | convergence | log_one_short.txt  | old       | -          | 2 | log_one_short.txt': it ends at sweep 4083, with no line saying where"
    "log_two_short       | convergence | log_two_short.txt  | new       | -          | 2 | log_two_short.txt': it ends at sweep 4082, with no line saying where"
    "log_no_table        | convergence | log_no_table.txt   | new       | -          | 2 | log_no_table.txt': it ends at sweep 4084, with no line saying where"
    "log_cut_in_table    | convergence | log_cut_table.txt  | new       | -          | 2 | log_cut_table.txt': line 4085 is neither a progress line nor how the run ended"
    "flow_log_no_stop    | convergence | flow_log_no_stop.txt | new     | -          | 2 | it ends at sweep 4084, with no line saying where the sweeps stopped"
    "flow_log_one_short  | convergence | flow_log_one_short.txt | new   | -          | 2 | it ends at sweep 4083, with no line saying where the sweeps stopped"
    "flow_log_stop_early | convergence | flow_log_stop_early.txt | new  | -          | 2 | line 4084 says the sweeps stopped after sweep 4084, but the log ends at sweep 4083$"
    "flow_log_past_stop  | convergence | flow_log_past_stop.txt | new   | -          | 2 | flow_log_past_stop.txt': line 4086 follows the end of the run$"
    "log_cut_in_a_line   | convergence | log_cut_line.txt   | old       | -          | 2 | log_cut_line.txt': line 2001 is not a whole progress line: 'IT:2001  Sum. o'$"
    "log_gap             | convergence | log_gap.txt        | new       | -          | 2 | log_gap.txt': sweep 1001 follows sweep 999: the log has a gap$"
    "log_stops_late      | convergence | log_early_stop.txt | new       | -          | 2 | log_early_stop.txt': the sum of sweep 2000, 0.000050, is below the tolerance 0.0001, yet the log goes on to sweep 2001$"
    "log_finer_retold    | convergence | log_finer_retold.txt | new     | -          | 2 | the sum of sweep [0-9]+, 0.0000[0-9]+, is below the tolerance 0.0001, yet the log goes on"
    "log_misprinted      | convergence | log_misprinted.txt | new       | -          | 2 | line 1 is not a progress line as the programs write it: 'IT:0001  Sum. of Cor.3.732501\\\\n'$"
    "log_too_short       | convergence | log_one_line.txt   | new       | -          | 2 | it ends at sweep 1, with no line saying where"
    "log_escapes         | convergence | log_escapes.txt    | new       | -          | 2 | line 1 is not a whole progress line: 'IT:   1  Sum. of Cor.\\\\033\]0;title\\\\007\\\\n'$"
    # Fields that are not whole, or not drawable.
    "field_header_cut    | flow_net    | field_header_cut.txt | old     | -          | 2 | it ends in the header, at line 8, before the line naming the columns: it is cut short$"
    "field_header_only   | flow_net    | field_header_only.txt | new    | -          | 2 | it ends after 0 of 11 rows of the heads: it is cut short$"
    "field_1000_lines    | flow_net    | field_1000.txt     | old       | -          | 2 | field_1000.txt': it ends inside row 10 of 11 of the heads, after 60 of 102 points: it is cut short$"
    "field_heads_only    | flow_net    | field_heads_only.txt | new     | -          | 2 | it ends after the heads, before the stream function: it is cut short$"
    "field_1700_lines    | flow_net    | field_1700.txt     | new       | -          | 2 | it ends inside row 6 of 11 of the stream function, after 43 of 101 points: it is cut short$"
    "field_last_blank    | flow_net    | field_last_blank_cut.txt | new | -          | 2 | it ends after row 11 of 11 of the stream function, without the blank line that ends it: it is cut short$"
    "field_cut_in_line   | flow_net    | field_cut_line.txt | new       | -          | 2 | field_cut_line.txt': line 1571, row 5 of the stream function, has no line end: it is cut short$"
    "field_no_line_end   | flow_net    | field_no_line_end.txt | new    | -          | 2 | line 2268, row 11 of the stream function, has no line end: it is cut short$"
    "field_missing_point | flow_net    | field_missing_point.txt | new  | -          | 2 | line 527 ends row 5 of 11 of the heads after 101 points, not 102$"
    "field_misplaced     | flow_net    | field_misplaced.txt | new      | -          | 2 | line 500, row 5 of the heads, is the point of row 5, column 74, not of row 4, column 74$"
    "field_hexadecimal   | flow_net    | field_hex.txt      | new       | -          | 2 | line 600, row 6 of the heads, field 8 is not a number: '0x1p3'$"
    "field_extra_value   | flow_net    | field_extra_value.txt | new    | -          | 2 | line 700, row 7 of the heads: field 8 is 1.5, not nan$"
    "field_escapes       | flow_net    | field_escapes.txt  | new       | -          | 2 | line 7, kx, is '\\\\033\[31m100', not a number$"
    "field_line_more     | flow_net    | field_line_more.txt | new      | -          | 2 | line 2270 follows the last row of the stream function$"
    "field_too_large     | flow_net    | field_huge.txt     | new       | -          | 2 | a field of 2004003006 points is more than the 2000000 this script draws"
    "level_section       | flow_net    | level.txt          | new       | -          | 2 | its heads do not vary: there is no flow to draw$"
    # Sections of layers and lenses, of a recharge top, of faces held at a
    # head, and their fields whose header and points disagree.
    "layered_site        | flow_net    | layered_site.txt   | new       | -          | 0 | \(1100 x 659 pixels\): the hinge lines at x = 144.50, 507.79, .*, 4935.09; heterogeneous, not a net of squares, depth drawn 10 times exaggerated$ | 1100 x 659"
    "recharge_site       | flow_net    | recharge_site.txt  | new       | -          | 0 | \(1100 x 764 pixels\): a top of recharge 0.0005, no hinge line; heterogeneous, not a net of squares, depth drawn 20 times exaggerated$ | 1100 x 764"
    "held_sides          | flow_net    | held_sides.txt     | new       | -          | 0 | \(1100 x 1026 pixels\): a top of recharge 0.01, no hinge line$               | 1100 x 1026"
    "held_base           | flow_net    | held_base.txt      | new       | -          | 0 | \(1100 x 1090 pixels\): the hinge line at x = 35.39$                         | 1100 x 1090"
    "held_one_sign       | flow_net    | one_sign.txt       | new       | -          | 0 | \(1100 x 1048 pixels\): no hinge line: the flow through the top keeps one sign$ | 1100 x 1048"
    "closed_top          | flow_net    | closed_top.txt     | new       | -          | 0 | \(1100 x 674 pixels\): a top of recharge 0, no hinge line; heterogeneous, not | 1100 x 674"
    "outline_count_high  | flow_net    | outline_count_high.txt | old   | -          | 2 | it ends after 5 of the 6 pieces of the outline: it is cut short$"
    "outline_count_low   | flow_net    | outline_count_low.txt | new    | -          | 2 | line 49277 follows the last piece of the outline$"
    "outline_count_zero  | flow_net    | outline_count_zero.txt | new   | -          | 2 | line 9, interfaces, is '0', not above 0$"
    "outline_count_huge  | flow_net    | outline_count_huge.txt | new   | -          | 2 | its 999999999 interfaces are more than the 47452 faces between its cells$"
    "outline_uncounted   | flow_net    | outline_uncounted.txt | new    | -          | 2 | line 49270 follows the last row of the stream function$"
    "outline_cut         | flow_net    | outline_cut.txt    | old       | -          | 2 | it ends after 3 of the 5 pieces of the outline: it is cut short$"
    "outline_missing     | flow_net    | outline_missing.txt | new      | -          | 2 | it ends after the stream function, before the outline of its 5 interfaces: it is cut short$"
    "outline_no_line_end | flow_net    | outline_no_line_end.txt | new  | -          | 2 | line 49277, piece 5 of the outline, has no line end: it is cut short$"
    "outline_3_numbers   | flow_net    | outline_three_numbers.txt | new | -         | 2 | line 49277, piece 5 of the outline, is not four numbers x0 depth0 x1 depth1: '25 90 5025\\\\n'$"
    "outline_slanted     | flow_net    | outline_slanted.txt | new      | -          | 2 | line 49277, piece 5 of the outline, runs neither to the right along a row of faces nor down a column of them$"
    "outline_outside     | flow_net    | outline_outside.txt | new      | -          | 2 | line 49277, piece 5 of the outline, lies outside the section, x = 25 to 5025, depth 0 to 190$"
    "held_out_of_order   | flow_net    | held_out_of_order.txt | new    | -          | 2 | line 10, left_head, comes after the header's right_head line: out of its place, or said twice$"
    "held_other_head     | flow_net    | held_other_head.txt | new      | -          | 2 | line 320, on the left side, holds the head 0, not the header's left_head 0.1$"
    "held_unsaid         | flow_net    | held_unsaid.txt    | new       | -          | 2 | line 319, on the left side, holds the head 0, not the head 0.00262136 of the cell beside it, as a closed face does: is the header's left_head line missing\?$"
    "recharge_other      | flow_net    | recharge_other.txt | new       | -          | 2 | line 18, row 1 of the heads: the flux into the top is 0.0005, not the header's top_recharge 0.0006$"
    "recharge_unsaid     | flow_net    | recharge_unsaid.txt | new      | -          | 2 | line 16, row 1 of the heads: field 5 is nan, not a number$"
    # The manual pages' examples.
    "man_heads_example   | man_heads   | -                  | -         | -          | 0 | (aquifer2d's log)"
    "man_field_header    | man_field   | -                  | -         | -          | 0 | ^$"
)

for row in "${cases[@]}"; do
    IFS='|' read -r case_name what input destination how expected message size <<<"$row"
    for field in case_name what input destination how expected size; do
        read -r "${field?}" <<<"${!field}"
    done
    message=$(sed 's/^ *//; s/ *$//' <<<"$message")
    folder=$work/cases/$case_name
    # A TMPDIR that runs a command wherever it is pasted unquoted.
    scratch=$work/scratch/$case_name/'`touch ran`$(touch ran)'
    mkdir -p "$folder" "$scratch"
    case $input in -|/*) ;; *) input=$inputs/$input ;; esac
    # A destination that is the input gets a copy of it, compared with the
    # original after the run.
    original=$input
    if [ "$destination" = input ] || [ "$destination" = hardlink ] || [ "$destination" = stdin ]; then
        mkdir -p "$work/copies/$case_name"
        input=$work/copies/$case_name/$(basename "$original")
        cp "$original" "$input"
    fi

    if [[ $what = man_* ]] && ! command -v groff >/dev/null 2>&1; then
        echo "case $case_name: skipped, no groff to render the manual page with (apt-get install groff-base)"
        continue
    fi
    if [ "$what" = man_heads ] && ! command -v gnuplot >/dev/null 2>&1; then
        echo "case $case_name: skipped, no gnuplot for the manual page's example (apt-get install gnuplot-nox)"
        continue
    fi
    status=0
    if [ "$what" = man_heads ]; then
        man_heads_example "$folder" >"$work/stdout" 2>"$work/stderr" || status=$?
    elif [ "$what" = man_field ]; then
        man_field_header "$folder" >"$work/stdout" 2>"$work/stderr" || status=$?
    else
        picture=$(make_destination "$destination" "$folder" "$input")
        output=$work/stdout
        argument=$input
        [ "$picture" != - ] || output=$folder/standard_output
        case $how in stdin | pipe | closed_in) argument=- ;; esac
        run=(bounded 30 env TMPDIR="$scratch" "$scripts/plot_$what.py" "$argument" "$picture")
        # A FIFO opened by mistake would block, and a script that does not
        # bound its work would run long: bounded, to fail rather than hang.
        # The memory limit is not a file: set here, around the run alone.
        (
            ulimit -v "$most_memory_kib"
            case $how in
            -) "${run[@]}" >"$output" 2>"$work/stderr" </dev/null ;;
            stdin) if [ "$destination" = stdin ]; then "${run[@]}" >>"$input" 2>"$work/stderr" <"$input"
                   else "${run[@]}" >"$output" 2>"$work/stderr" <"$input"; fi ;;
            pipe) cat "$input" | "${run[@]}" >"$output" 2>"$work/stderr" ;;
            closed_in) "${run[@]}" >"$output" 2>"$work/stderr" <&- ;;
            closed_out) "${run[@]}" >&- 2>"$work/stderr" </dev/null ;;
            esac
        ) || status=$?
        [ "$destination" != stdin ] && { [ "$how" != closed_out ] || [ "$picture" != - ]; } ||
            : >"$folder/standard_output"
    fi

    [ "$status" = "$expected" ] || fail "exit status $status$(describe_status "$status" 30), not $expected"
    if [ "$what" = man_heads ]; then
        # aquifer2d's own log and labels, and not a word from gnuplot.
        cmp -s "$work/stderr" "$inputs/log.txt" ||
            fail "standard error is not aquifer2d's alone: '$(tail -c 400 "$work/stderr")'"
    elif [ "$message" = '^$' ]; then
        [ ! -s "$work/stderr" ] || fail "standard error is '$(head -c 400 "$work/stderr")', not empty"
    else
        grep -Eq -- "$message" "$work/stderr" ||
            fail "standard error is '$(head -c 400 "$work/stderr")', not /$message/"
        [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "standard error is not one line: '$(head -c 400 "$work/stderr")'"
    fi
    # Plain text: printable ASCII and line ends, whatever the input held.
    [ "$what" = man_heads ] || ! LC_ALL=C grep -q '[^ -~]' "$work/stderr" ||
        fail "standard error holds raw control bytes: '$(od -c "$work/stderr" | head -n 3)'"
    [[ $what = man_* ]] || [ "$picture" = - ] || [ ! -s "$work/stdout" ] || fail "standard output is not empty"
    [ -z "$(ls -A "$scratch")" ] || fail "the scratch folder holds '$(ls -A "$scratch" | tr '\n' ' ')'"
    [ -z "$(find "$work" -name ran)" ] || fail "a command in TMPDIR was run"
    if [ "$what" = man_heads ]; then
        whole_png "$folder/heads.png" || fail "the manual page's example drew no whole heads.png"
        [ "$(cd "$folder" && ls -A | tr '\n' ' ')" = "heads.png heads.txt " ] ||
            fail "the manual page's example left '$(cd "$folder" && ls -A | tr '\n' ' ')'"
    elif [ "$what" = man_field ]; then
        [ -z "$(ls -A "$folder")" ] || fail "the check left '$(ls -A "$folder")'"
    else
        check_destination "$destination" "$folder" "$picture" "$status" "$size" "$input" "$original"
    fi
    echo "case $case_name: exit $status"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures failures"
    exit 1
fi
