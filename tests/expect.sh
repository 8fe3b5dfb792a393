# Shared by the shell tests: `expect <description> <command...>` runs the
# check and tallies it; `report` prints the tally and fails if any failed;
# `expected <stream> size|md5` reads the pinned outputs of
# tests/expected_outputs.txt; `bounded <seconds> <command...>` runs a command
# with a limit on its time and on the size of any file it writes;
# `exact_run <command...>` runs aquifer2d, bounded, with its streams sent to
# files in $work and checks both, byte for byte, and its exit status.
passed=0
failed=0
expect() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
        passed=$((passed + 1))
    else
        echo "FAILED: $what"
        failed=$((failed + 1))
    fi
}
report() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

expected_outputs=$(dirname "${BASH_SOURCE[0]}")/expected_outputs.txt
expected() { # the pinned size or MD5 of a stream
    local column
    case $2 in size) column=2 ;; md5) column=3 ;; *) return 1 ;; esac
    awk -v stream="$1" -v column="$column" '$1 == stream { print $column; found = 1 }
        END { exit !found }' "$expected_outputs"
}

# A solve that never converges writes its log without end: no file may pass
# most_output_kib (ulimit counts blocks of 512 bytes), and no run may take
# longer than it is given; either says so on the test's own standard error
# (descriptor 3), wherever the command's went.
most_output_kib=${most_output_kib:-1024}
exec 3>&2
bounded() {
    local seconds=$1 status=0
    shift
    (ulimit -f $((most_output_kib * 2)) && exec timeout -k 5 "$seconds" "$@" 3>&-) || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "no convergence: no end within $seconds s: $*" >&3
    elif [ "$status" -gt 128 ] && [ "$(kill -l "$status")" = XFSZ ]; then
        echo "no convergence: the output passed $most_output_kib KiB: $*" >&3
    fi
    return "$status"
}

exact_run() { # the program's two streams, byte for byte, and its exit status
    bounded 10 "$@" >"$work/stdout" 2>"$work/stderr" &&
        [ "$(md5sum <"$work/stdout" | cut -d' ' -f1)" = "$(expected aquifer2d.stdout md5)" ] &&
        [ "$(md5sum <"$work/stderr" | cut -d' ' -f1)" = "$(expected aquifer2d.stderr md5)" ]
}
