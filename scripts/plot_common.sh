# Sourced by the plot scripts: gnuplot present, the programs found, and a
# picture that reaches its file whole or not at all.
#
# plot_begin <script name> <picture>   checks gnuplot and the destination,
#                                     makes $scratch (removed at exit)
# plot_program <name> <variable>      prints the program to run: $variable,
#                                     else build/release/<name>, else <name>
#                                     on the PATH
# plot_gnuplot <script file>          runs gnuplot on it; any error or
#                                     warning stops the script
# plot_finish [note]                  puts $scratch/picture.png in place and
#                                     says so, with the note after the name
#
# The picture is drawn in $scratch, checked whole (a PNG from its signature to
# its end chunk), copied into a temporary file made beside the destination and
# renamed onto it: the destination is either the old file or the new picture,
# never a part. A destination that is not a regular file (a folder, a device,
# a FIFO, a symbolic link) or that is write-protected is refused, never
# replaced. On any failure the script removes what it made and nothing else.

plot_fail() {
    echo "$plot_name: $*" >&2
    exit 2
}

plot_cleanup() {
    [ -z "${plot_temporary:-}" ] || rm -f -- "$plot_temporary"
    [ -z "${scratch:-}" ] || rm -rf -- "$scratch"
}

# Refuses a destination the picture may not replace.
plot_check_destination() {
    local picture=$1 path=$1
    case $path in -*) path=./$path ;; esac
    if [ -L "$picture" ]; then
        plot_fail "$picture is a symbolic link; give the file it points to, or a new name"
    elif [ -d "$picture" ]; then
        plot_fail "$picture is a folder, not a picture file; it is left alone"
    elif [ -e "$picture" ] && [ ! -f "$picture" ]; then
        local kind="not a regular file"
        if [ -p "$picture" ]; then
            kind="a FIFO"
        elif [ -c "$picture" ] || [ -b "$picture" ]; then
            kind="a device"
        elif [ -S "$picture" ]; then
            kind="a socket"
        fi
        plot_fail "$picture is $kind, not a picture file; it is left alone"
    elif [ -f "$picture" ] && { [ ! -w "$picture" ] || [ -z "$(find "$path" -maxdepth 0 -perm -u+w)" ]; }; then
        # Write-protected by its mode even for root, as rm(1) takes it.
        plot_fail "$picture is write-protected; it is left alone"
    fi
}

plot_begin() {
    plot_name=$1
    plot_picture=$2
    plot_temporary=
    scratch=
    trap plot_cleanup EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    command -v gnuplot >/dev/null 2>&1 ||
        plot_fail "gnuplot is needed; install it, as root, with: apt-get install gnuplot-nox"
    if [ "$plot_picture" = - ]; then
        # A PNG is binary: never onto a terminal.
        [ ! -t 1 ] || plot_fail "standard output is a terminal; give a file name or redirect it"
    else
        plot_check_destination "$plot_picture"
        local folder
        folder=$(dirname -- "$plot_picture")
        [ -d "$folder" ] || plot_fail "there is no folder $folder for $plot_picture"
    fi
    scratch=$(mktemp -d) || plot_fail "cannot make a scratch folder"
}

plot_program() {
    local name=$1 variable=$2 here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    if [ -n "${!variable:-}" ]; then
        echo "${!variable}"
    elif [ -x "$here/build/release/$name" ]; then
        echo "$here/build/release/$name"
    elif command -v "$name" >/dev/null 2>&1; then
        command -v "$name"
    else
        plot_fail "no $name to run; build it (see README) or set $variable"
    fi
}

# Runs a program with standard output to $1 and standard error to $2; on
# failure shows what the program said and stops.
plot_run() {
    local output=$1 error=$2
    shift 2
    if ! "$@" >"$output" 2>"$error"; then
        tail -n 3 "$error" >&2
        plot_fail "$1 failed"
    fi
}

# Refuses an input file that is not there, not readable or empty.
plot_check_input() {
    local input=$1
    [ -f "$input" ] && [ -r "$input" ] || plot_fail "cannot read $input"
    [ -s "$input" ] || plot_fail "$input is empty"
}

# gnuplot reading a script file stops at its first error; a warning is taken
# as one too, since it means a line or a level was not drawn as meant.
plot_gnuplot() {
    local script=$1
    if ! gnuplot "$script" 2>"$scratch/gnuplot_errors.txt" || [ -s "$scratch/gnuplot_errors.txt" ]; then
        sed -n 1,10p "$scratch/gnuplot_errors.txt" >&2
        plot_fail "gnuplot failed; no picture written"
    fi
}

# True when $1 is a PNG from its signature to its IEND chunk.
plot_whole_png() {
    local picture=$1 size
    size=$(wc -c <"$picture")
    [ "$size" -gt 57 ] &&
        [ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] &&
        [ "$(tail -c 12 "$picture" | od -An -tx1 | tr -d ' \n')" = 0000000049454e44ae426082 ]
}

plot_finish() {
    plot_whole_png "$scratch/picture.png" || plot_fail "gnuplot drew no whole picture; no picture written"
    if [ "$plot_picture" = - ]; then
        cat "$scratch/picture.png" || plot_fail "could not write the picture to standard output"
        return
    fi
    local folder base
    folder=$(dirname -- "$plot_picture")
    base=$(basename -- "$plot_picture")
    plot_temporary=$(mktemp "$folder/.$base.XXXXXX") ||
        plot_fail "cannot make a file in $folder; $plot_picture is left as it was"
    cat "$scratch/picture.png" >"$plot_temporary" ||
        plot_fail "could not write into $folder; $plot_picture is left as it was"
    plot_whole_png "$plot_temporary" || plot_fail "the copy in $folder is not whole; $plot_picture is left as it was"
    # mktemp makes the file private; a picture gets the mode a new file would.
    chmod "$(printf '%04o' $((0666 & ~0$(umask))))" "$plot_temporary" ||
        plot_fail "could not set the mode of the picture; $plot_picture is left as it was"
    # Checked again just before the rename, which replaces only a file.
    plot_check_destination "$plot_picture"
    mv -f -T -- "$plot_temporary" "$plot_picture" ||
        plot_fail "could not rename the picture onto $plot_picture; it is left as it was"
    plot_temporary=
    echo "$plot_name: wrote $plot_picture${1:-}" >&2
}
