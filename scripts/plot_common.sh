# Sourced by the plot scripts: gnuplot present, the programs found, and a
# picture that reaches its file whole or not at all.
#
# plot_begin <script name> <picture>   checks gnuplot and the destination,
#                                     makes $scratch (removed at exit)
# plot_program <name> <variable>      prints the program to run: $variable,
#                                     else build/release/<name>, else <name>
#                                     on the PATH
# plot_finish                         moves $scratch/picture.png to the picture

plot_fail() {
    echo "$plot_name: $*" >&2
    exit 2
}

plot_begin() {
    plot_name=$1
    plot_picture=$2
    command -v gnuplot >/dev/null 2>&1 ||
        plot_fail "gnuplot is needed; install it with: sudo apt-get install gnuplot-nox"
    # A PNG is binary: never onto a terminal.
    if [ "$plot_picture" = - ] && [ -t 1 ]; then
        plot_fail "standard output is a terminal; give a file name or redirect it"
    fi
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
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

plot_finish() {
    [ -s "$scratch/picture.png" ] || plot_fail "gnuplot drew nothing"
    if [ "$plot_picture" = - ]; then
        cat "$scratch/picture.png"
    elif ! cat "$scratch/picture.png" >"$plot_picture"; then
        rm -f "$plot_picture"
        plot_fail "could not write $plot_picture"
    fi
    [ "$plot_picture" = - ] || echo "$plot_name: wrote $plot_picture" >&2
}
